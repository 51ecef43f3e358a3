#pragma once
// Image lists: pictures of one size, drawn by index (tool buttons, menus, tab titles).
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

class TCustomImageList : public TComponent {
  ORM_CLASS(TCustomImageList)
 public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;

  int Width() const { return width_; }
  void SetWidth(int value);
  int Height() const { return height_; }
  void SetHeight(int value);
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds a picture (a strip of several images of the list's size adds each); returns the
  // index of the first one added.
  int Add(const TBitmap& bitmap);
  void Delete(int index);
  void Clear();
  // Copies image `index` into `bitmap`; false when there is no such image.
  bool GetBitmap(int index, TBitmap& bitmap) const;
  const TBitmap* Image(int index) const;
  void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;

  TNotifyEvent OnChange;

 private:
  void Changed();
  int width_ = 16;
  int height_ = 16;
  std::vector<std::unique_ptr<TBitmap>> images_;
};

class TImageList : public TCustomImageList {
  ORM_CLASS_NO_PROPERTIES(TImageList, TCustomImageList)
 public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};

}  // namespace vcl
