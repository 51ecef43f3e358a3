/*
 * Keeps pictures of one common size as separately owned bitmaps and hands them out by index. Add
 * cuts a strip into such pictures, while GetBitmap and Draw look theirs up through Image, whose
 * null for a bad index makes the one return false and the other draw nothing. Add, Delete and a
 * Clear that had something to remove end in Changed, which fires OnChange.
 */
#include "platform/vcl/ImgList.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace vcl {

ORM_PROPERTIES(TCustomImageList, TComponent) {
  p.Integer("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
  p.Integer("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
  p.EventProperty("OnChange", &TCustomImageList::OnChange);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}
TCustomImageList::~TCustomImageList() = default;

// The stored pictures were cut to the old width, so a new width drops them all. Zero, negative and
// unchanged values return first and keep the pictures.
void TCustomImageList::SetWidth(int value) {
  if (value <= 0 || value == width_) return;
  width_ = value;
  Clear();
}

void TCustomImageList::SetHeight(int value) {
  if (value <= 0 || value == height_) return;
  height_ = value;
  Clear();
}

int TCustomImageList::Add(const TBitmap& bitmap) {
  int first = Count();
  // Integer division drops an incomplete last piece: a strip 50 wide in a list 16 wide gives 3
  // pieces, and columns 48 and 49 are left out.
  int pieces = std::max(1, bitmap.Width() / width_);
  for (int piece = 0; piece < pieces; ++piece) {
    auto image = std::make_unique<TBitmap>();
    image->SetSize(width_, height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) image->SetPixel(x, y, bitmap.Pixel(piece * width_ + x, y));
    image->SetTransparentColor(bitmap.TransparentColor());
    image->SetTransparent(bitmap.Transparent());
    images_.push_back(std::move(image));
  }
  Changed();
  return first;
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw core::EListError("Image list index out of bounds (" + std::to_string(index) + ")");
  images_.erase(images_.begin() + index);
  Changed();
}

void TCustomImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  Changed();
}

const TBitmap* TCustomImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)].get() : nullptr;
}

bool TCustomImageList::GetBitmap(int index, TBitmap& bitmap) const {
  const TBitmap* image = Image(index);
  if (!image) return false;
  bitmap.Assign(*image);
  return true;
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, bool) const {
  if (const TBitmap* image = Image(index)) canvas.Draw(x, y, *image);
}

void TCustomImageList::Changed() {
  if (IsAlive()) FireEvent(*this, "OnChange", OnChange, this);
}

}  // namespace vcl
