/*
 * Turns names of colours, charsets and cursors into numbers and back, and implements the font,
 * brush, bitmap, picture and canvas that controls draw with. Text for an integer property is
 * looked up in the name tables before it is read as a number. Fonts and bitmaps report changes
 * through Changed, and a picture passes its bitmap's reports on to its own owner. The canvas
 * paints no pixels itself: each drawing call appends an operation to ops_ with the font and brush
 * settings of that moment. Text is measured by replaceable metrics shared by all canvases.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <map>

#include "platform/core/Strings.h"

namespace vcl {

namespace {

struct NamedValue {
  const char* name;
  int64_t value;
};

// Read in both directions: by name in IdentToColor and by value in ColorToIdent, where the first
// entry with the value wins.
constexpr NamedValue kColors[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};

constexpr NamedValue kCharsets[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET},
    {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
    {"HANGEUL_CHARSET", HANGEUL_CHARSET},
    {"GB2312_CHARSET", GB2312_CHARSET},
    {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
    {"OEM_CHARSET", OEM_CHARSET},
};

constexpr NamedValue kCursors[] = {
    {"crDefault", crDefault},
    {"crNone", crNone},
    {"crArrow", crArrow},
    {"crCross", crCross},
    {"crIBeam", crIBeam},
    {"crSizeNWSE", crSizeNWSE},
    {"crSizeNS", crSizeNS},
    {"crSizeWE", crSizeWE},
    {"crUpArrow", crUpArrow},
    {"crHourGlass", crHourGlass},
    {"crDrag", crDrag},
    {"crNoDrop", crNoDrop},
    {"crHSplit", crHSplit},
    {"crVSplit", crVSplit},
    {"crMultiDrag", crMultiDrag},
    {"crSQLWait", crSQLWait},
    {"crNo", crNo},
    {"crAppStart", crAppStart},
    {"crHelp", crHelp},
    {"crHandPoint", crHandPoint},
};

// Compares names with core::SameText and leaves value untouched on a miss, so lookups in several
// tables can be chained on the same variable.
template <size_t N>
bool FindName(const NamedValue (&table)[N], std::string_view name, int64_t& value) {
  for (const NamedValue& entry : table)
    if (core::SameText(entry.name, name)) {
      value = entry.value;
      return true;
    }
  return false;
}

// The classic palette of the system colours, by index.
constexpr TColor kSystemPalette[] = {
    0xC8C8C8, 0x000000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
    0x000000, 0xC0C0C0, 0xFFFFFF, 0x404040, 0xDFDFDF, 0x000000, 0xE1FFFF,
};

// The map is a local static, built on first use, so a registration made during static
// initialisation finds it ready. std::less<> lets find take a string_view without building a
// string.
std::map<std::string, std::function<void(TBitmap&)>, std::less<>>& BitmapResources() {
  static std::map<std::string, std::function<void(TBitmap&)>, std::less<>> resources;
  return resources;
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (!IsSystemColor(color)) return color;
  // The low byte is the palette index: 5 gives 0xFFFFFF. The palette ends at index 24, and a
  // higher index falls back to black.
  size_t index = static_cast<uint32_t>(color) & 0xFF;
  return index < std::size(kSystemPalette) ? kSystemPalette[index] : clBlack;
}

bool IdentToColor(std::string_view name, TColor& color) {
  int64_t value;
  if (!FindName(kColors, name, value)) return false;
  color = static_cast<TColor>(value);
  return true;
}

// A colour without a name gives an empty string, so the caller has to write the number itself.
std::string ColorToIdent(TColor color) {
  for (const NamedValue& entry : kColors)
    if (entry.value == color) return entry.name;
  return "";
}

bool IdentToCharset(std::string_view name, int& charset) {
  int64_t value;
  if (!FindName(kCharsets, name, value)) return false;
  charset = static_cast<int>(value);
  return true;
}

bool IdentToCursor(std::string_view name, int& cursor) {
  int64_t value;
  if (!FindName(kCursors, name, value)) return false;
  cursor = static_cast<int>(value);
  return true;
}

// Names are tried before numbers, and surrounding blanks are dropped first. False means that the
// text is neither a known name nor an integer.
bool IdentToInteger(std::string_view text, int64_t& value) {
  std::string name = core::Trim(text);
  return FindName(kCharsets, name, value) || FindName(kColors, name, value) ||
         FindName(kCursors, name, value) || core::TryStrToInt64(name, value);
}

// Lets an integer property accept a name such as clRed as well as a number. Text that is neither,
// a property without a setter and the other property kinds go on to core::SetPropertyFromText. A
// number outside 32 bits is refused here, and the object keeps its old value.
bool SetPropertyText(TPersistent* object, const core::PropertyInfo& property,
                     const std::string& text) {
  int64_t value;
  if (property.kind == core::PropertyKind::Integer && property.set && IdentToInteger(text, value)) {
    // Integer properties are 32-bit: a larger number does not fit.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    property.set(*object, core::Variant(value));
    return true;
  }
  return core::SetPropertyFromText(object, property, text);
}

// --- TFont ---

ORM_PROPERTIES(TFont, TPersistent) {
  p.Integer("Charset", &TFont::Charset, [](TFont& f, int v) {
     f.SetCharset(static_cast<TFontCharset>(v));
   }).Type("TFontCharset");
  p.Integer("Color", &TFont::Color, &TFont::SetColor).Type("TColor");
  p.Integer("Height", &TFont::Height, &TFont::SetHeight);
  p.String("Name", &TFont::Name, &TFont::SetName).Type("TFontName");
  p.Integer("Size", &TFont::Size, &TFont::SetSize);
  p.SetOf("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TFont::Style,
          &TFont::SetStyle)
      .Type("TFontStyles");
}

// The owner's hook runs before OnChange, so the owner has already reacted when the handler is
// called.
void TFont::Changed() {
  if (ownerHook_) ownerHook_();
  OnChange(this);
}

void TFont::SetName(const std::string& name) {
  if (name_ == name) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height_ == height) return;
  height_ = height;
  Changed();
}

namespace {

// Rounds a / b half away from zero (the platform's MulDiv), within the range of int.
int RoundedRatio(int64_t a, int64_t b) {
  // Integer division truncates towards zero, so half the divisor is added with the sign of a: -5 /
  // 2 becomes (-5 - 1) / 2 = -3. The divisor b must be positive.
  int64_t q = (a >= 0 ? a + b / 2 : a - b / 2) / b;
  // The lower limit is -INT32_MAX, not INT32_MIN, because SetSize negates the result and
  // -INT32_MIN does not fit in an int.
  return static_cast<int>(std::clamp<int64_t>(q, -INT32_MAX, INT32_MAX));
}

}  // namespace

// Points from pixels at 96 pixels per inch; sizes from settings files may be any number.
int TFont::Size() const { return RoundedRatio(-int64_t(height_) * 72, ScreenPixelsPerInch); }

// A size in points is stored as a negative height. 10 points give (960 + 36) / 72 = 13, stored as
// -13; Size reads that back as (936 + 48) / 96 = 10.
void TFont::SetSize(int points) {
  SetHeight(-RoundedRatio(int64_t(points) * ScreenPixelsPerInch, 72));
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset_ == charset) return;
  charset_ = charset;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style_ == style) return;
  style_ = style;
  Changed();
}

// Touches the bold bit alone and goes through SetStyle, so setting the current state raises no
// notification.
void TFont::SetBold(bool bold) {
  TFontStyles bit = FontStyle(TFontStyle::fsBold);
  SetStyle(bold ? (style_ | bit) : (style_ & ~bit));
}

// Copies the fields directly instead of calling the setters, so listeners hear of one change,
// after the whole font is in place. The hook and OnChange stay those of this font.
void TFont::Assign(const TFont& other) {
  if (&other == this || SameAs(other)) return;
  name_ = other.name_;
  height_ = other.height_;
  charset_ = other.charset_;
  color_ = other.color_;
  style_ = other.style_;
  Changed();
}

bool TFont::SameAs(const TFont& other) const {
  return name_ == other.name_ && height_ == other.height_ && charset_ == other.charset_ &&
         color_ == other.color_ && style_ == other.style_;
}

ORM_PROPERTIES(TBrush, TPersistent) {
  p.Integer("Color", &TBrush::Color, &TBrush::SetColor).Type("TColor");
}

// --- TBitmap ---

ORM_PROPERTIES(TBitmap, TPersistent) {
  p.Boolean("Transparent", &TBitmap::Transparent, &TBitmap::SetTransparent);
  // Width and Height are published without a setter; the size changes through SetSize, which also
  // rebuilds the pixels.
  p.Integer("Width", &TBitmap::Width);
  p.Integer("Height", &TBitmap::Height);
}

// Negative sizes count as 0. A real change of size discards the picture and fills it with white;
// the same size keeps the pixels and notifies nobody.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite);
  Changed();
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
  // Pixels are stored row by row from the top: in a bitmap 4 wide, (2, 1) is element 1 * 4 + 2 =
  // 6.
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

// A point outside the bitmap is ignored. Unlike SetSize, this does not call Changed, so a series
// of pixel writes raises no notifications.
void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color;
}

// clDefault stands for "not set": the bottom-left pixel then decides, or clDefault is returned
// when the bitmap is empty.
TColor TBitmap::TransparentColor() const {
  if (transparentColor_ != clDefault) return transparentColor_;
  return Empty() ? clDefault : Pixel(0, height_ - 1);
}

void TBitmap::Assign(const TBitmap& other) {
  if (&other == this) return;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
  transparentColor_ = other.transparentColor_;
  transparent_ = other.transparent_;
  Changed();
}

// An unknown name returns false and leaves the bitmap as it was. Changed follows the loader
// because pixels written with SetPixel report nothing themselves.
bool TBitmap::LoadFromResourceName(std::string_view name) {
  auto& resources = BitmapResources();
  auto it = resources.find(name);
  if (it == resources.end()) return false;
  it->second(*this);
  Changed();
  return true;
}

// Registering a name again replaces its loader.
void RegisterBitmapResource(std::string name, std::function<void(TBitmap&)> load) {
  BitmapResources()[std::move(name)] = std::move(load);
}

void UnregisterBitmapResource(std::string_view name) {
  auto& resources = BitmapResources();
  auto it = resources.find(name);
  // Erases through the iterator, since std::map::erase takes a string_view key only from C++23 on.
  if (it != resources.end()) resources.erase(it);
}

ORM_PROPERTIES(TPicture, TPersistent) {
  p.Object("Bitmap", [](TPicture& pic) { return &pic.Bitmap(); });
}

TPicture::TPicture() {
  // ownerHook_ is read when the bitmap changes, so the picture's hook may be set after
  // construction. The lambda holds this, so it is tied to this picture's address.
  bitmap_.SetOwnerHook([this] {
    if (ownerHook_) ownerHook_();
  });
}

// --- canvas ---

namespace {
const TTextMetrics kDefaultMetrics;
const TTextMetrics* gMetrics = &kDefaultMetrics;
}  // namespace

const TTextMetrics& CurrentTextMetrics() { return *gMetrics; }
// The pointer is borrowed, not owned: the metrics must stay alive until others are set. Null
// restores the default.
void SetTextMetrics(const TTextMetrics* metrics) {
  gMetrics = metrics ? metrics : &kDefaultMetrics;
}

// Estimates the width from UTF-8 lead bytes: a one-byte character takes half the font height, a
// longer one the full height. At height 12, one ASCII letter and one two-byte letter give 6 + 12 =
// 18. A stray continuation byte counts as one narrow character, and a sequence cut off at the end
// simply ends the loop.
int TTextMetrics::TextWidth(const TFont& font, std::string_view text) const {
  int64_t height = TextHeight(font);
  int64_t narrow = std::max<int64_t>(1, height / 2);
  int64_t width = 0;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    width += length == 1 ? narrow : height;
    i += length;
  }
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

int TTextMetrics::TextHeight(const TFont& font) const {
  // The sign of the height is dropped for measuring; negating in 64 bits keeps INT32_MIN from
  // overflowing. A height of 0 counts as 13.
  int64_t h = font.Height() < 0 ? -int64_t(font.Height()) : font.Height();
  return h == 0 ? 13 : static_cast<int>(std::min<int64_t>(h, INT32_MAX));
}

ORM_PROPERTIES(TCanvas, TPersistent) {
  p.Object("Font", [](TCanvas& c) { return &c.Font(); });
  p.Object("Brush", [](TCanvas& c) { return &c.Brush(); });
}

TCanvas::TCanvas() = default;

// Copies the font and brush settings by value, so changing them later does not alter operations
// already recorded. A clear brush is recorded as clNone.
TDrawOp TCanvas::Op(TDrawOp::Kind kind, const TRect& rect) const {
  TDrawOp op;
  op.kind = kind;
  op.rect = rect;
  op.brushColor = brush_.Style() == TBrushStyle::bsClear ? clNone : brush_.Color();
  op.fontColor = font_.Color();
  op.fontName = font_.Name();
  op.fontHeight = font_.Height();
  op.fontCharset = font_.Charset();
  op.bold = font_.Bold();
  return op;
}

void TCanvas::FillRect(const TRect& rect) { ops_.push_back(Op(TDrawOp::Kind::FillRect, rect)); }
void TCanvas::FrameRect(const TRect& rect) { ops_.push_back(Op(TDrawOp::Kind::FrameRect, rect)); }

void TCanvas::TextOut(int x, int y, const std::string& text) {
  TDrawOp op = Op(TDrawOp::Kind::TextOut, Bounds(x, y, TextWidth(text), TextHeight(text)));
  op.text = text;
  ops_.push_back(std::move(op));
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
  TDrawOp op = Op(TDrawOp::Kind::TextRect, rect);
  // Here rect holds the given rectangle, and source holds the measured box of the text at x, y.
  op.source = Bounds(x, y, TextWidth(text), TextHeight(text));
  op.text = text;
  ops_.push_back(std::move(op));
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  DrawPart(x, y, bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), bitmap.Transparent());
}

void TCanvas::DrawPart(int x, int y, const TBitmap& bitmap, const TRect& source, bool transparent) {
  TDrawOp op = Op(TDrawOp::Kind::Draw, Bounds(x, y, source.Width(), source.Height()));
  // Only the address is kept, so the bitmap must outlive the recorded operation, and a later
  // change to it shows when the operation is read.
  op.bitmap = &bitmap;
  op.source = source;
  op.transparent = transparent;
  ops_.push_back(std::move(op));
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  ops_.push_back(Op(TDrawOp::Kind::FocusRect, rect));
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
  // The rectangle carries the two end points of the line, not an area.
  ops_.push_back(Op(TDrawOp::Kind::Line, Rect(x1, y1, x2, y2)));
}

int TCanvas::TextWidth(std::string_view text) const {
  return CurrentTextMetrics().TextWidth(font_, text);
}

// The text is not looked at: the height depends on the font alone.
int TCanvas::TextHeight(std::string_view) const { return CurrentTextMetrics().TextHeight(font_); }

}  // namespace vcl
