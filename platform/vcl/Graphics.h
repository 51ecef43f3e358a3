#pragma once
// Colours, fonts, bitmaps and the canvas. A canvas records what is drawn on it as a list of
// operations; a widget set replays them, tests read them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace vcl {

using core::TPersistent;

struct TPoint {
  int X = 0, Y = 0;
  friend bool operator==(TPoint, TPoint) = default;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  // Shrinks (positive) or grows (negative) every side.
  TRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
  friend bool operator==(TRect, TRect) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// A colour: $00BBGGRR, or a system colour (high bit set, low byte the system colour index).
using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | unsigned(index));
}
constexpr bool IsSystemColor(TColor c) { return (static_cast<uint32_t>(c) & 0x80000000u) != 0; }

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                 clActiveCaption = SystemColor(2), clInactiveCaption = SystemColor(3),
                 clMenu = SystemColor(4), clWindow = SystemColor(5), clWindowFrame = SystemColor(6),
                 clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10),
                 clInactiveBorder = SystemColor(11), clAppWorkSpace = SystemColor(12),
                 clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16),
                 clGrayText = SystemColor(17), clBtnText = SystemColor(18),
                 clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22),
                 clInfoText = SystemColor(23), clInfoBk = SystemColor(24);

// The RGB value a system colour shows as (a fixed classic palette).
TColor ColorToRGB(TColor color);
// "clRed", "clBtnFace" ... and back; false / empty when the name or value is unknown.
bool IdentToColor(std::string_view name, TColor& color);
std::string ColorToIdent(TColor color);

// Character sets of fonts.
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2,
                       SHIFTJIS_CHARSET = 128, HANGEUL_CHARSET = 129, GB2312_CHARSET = 134,
                       CHINESEBIG5_CHARSET = 136, OEM_CHARSET = 255;
bool IdentToCharset(std::string_view name, int& charset);

// Mouse cursors.
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNWSE = -6, crSizeNS = -7, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21;
bool IdentToCursor(std::string_view name, int& cursor);

// An integer property given as text the way settings files give it: a character-set name,
// else a colour name, else a cursor name, else a number.
bool IdentToInteger(std::string_view text, int64_t& value);
// SetPropertyFromText that also takes those names for integer properties.
bool SetPropertyText(TPersistent* object, const core::PropertyInfo& property,
                     const std::string& text);

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = unsigned;  // bit i = TFontStyle i
constexpr TFontStyles FontStyle(TFontStyle s) { return 1u << static_cast<unsigned>(s); }

constexpr int ScreenPixelsPerInch = 96;

class TFont : public TPersistent {
  ORM_CLASS(TFont)
 public:
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  // Height in pixels; negative means the character height without internal leading, as in
  // the design tables ("宋体" −13).
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;  // points
  void SetSize(int points);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  bool Bold() const { return style_ & FontStyle(TFontStyle::fsBold); }
  void SetBold(bool bold);

  void Assign(const TFont& other);
  bool SameAs(const TFont& other) const;

  core::TNotifyEvent OnChange;
  // The owning control's hook, told after every change.
  void SetOwnerHook(std::function<void()> hook) { ownerHook_ = std::move(hook); }

 private:
  void Changed();
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  std::function<void()> ownerHook_;
};

enum class TBrushStyle { bsSolid, bsClear };

class TBrush : public TPersistent {
  ORM_CLASS(TBrush)
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style) { style_ = style; }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = TBrushStyle::bsSolid;
};

// A picture held as 32-bit RGB pixels, row by row.
class TBitmap : public TPersistent {
  ORM_CLASS(TBitmap)
 public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);
  bool Empty() const { return width_ == 0 || height_ == 0; }
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  // The transparent colour: the bottom-left pixel unless one was set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color) { transparentColor_ = color; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value) { transparent_ = value; }

  void Assign(const TBitmap& other);
  void Clear() { SetSize(0, 0); }
  // Loads a named bitmap resource (RegisterBitmapResource); false when there is none.
  bool LoadFromResourceName(std::string_view name);

  void SetOwnerHook(std::function<void()> hook) { ownerHook_ = std::move(hook); }

 private:
  void Changed() {
    if (ownerHook_) ownerHook_();
  }
  int width_ = 0, height_ = 0;
  std::vector<TColor> pixels_;
  TColor transparentColor_ = clDefault;
  bool transparent_ = false;
  std::function<void()> ownerHook_;
};

// Named bitmap resources of the running program (the module's pictures). A resource is a
// function that fills a bitmap.
void RegisterBitmapResource(std::string name, std::function<void(TBitmap&)> load);
void UnregisterBitmapResource(std::string_view name);

class TPicture : public TPersistent {
  ORM_CLASS(TPicture)
 public:
  TPicture();
  TBitmap& Bitmap() { return bitmap_; }
  const TBitmap& Bitmap() const { return bitmap_; }
  void Assign(const TBitmap& bitmap) { bitmap_.Assign(bitmap); }
  void Clear() { bitmap_.Clear(); }
  void SetOwnerHook(std::function<void()> hook) { ownerHook_ = std::move(hook); }

 private:
  TBitmap bitmap_;
  std::function<void()> ownerHook_;
};

// One recorded drawing operation.
struct TDrawOp {
  enum class Kind { FillRect, TextOut, TextRect, Draw, FocusRect, FrameRect, Line };
  Kind kind = Kind::FillRect;
  TRect rect;  // the target; for TextOut and Draw only Left/Top
  std::string text;
  TColor brushColor = clNone;
  TColor fontColor = clNone;
  std::string fontName;
  int fontHeight = 0;
  TFontCharset fontCharset = DEFAULT_CHARSET;
  bool bold = false;
  const TBitmap* bitmap = nullptr;  // for Draw: the picture drawn (valid while painting)
  TRect source;                     // for Draw: the part of the picture
  bool transparent = false;
};

// Text measurement: what a widget set answers for a font. The default gives half the font
// height per single-byte character and the full height per wider character.
struct TTextMetrics {
  virtual ~TTextMetrics() = default;
  virtual int TextWidth(const TFont& font, std::string_view text) const;
  virtual int TextHeight(const TFont& font) const;
};
// The metrics canvases measure with: the current application's widget set, else the default.
const TTextMetrics& CurrentTextMetrics();
void SetTextMetrics(const TTextMetrics* metrics);

class TCanvas : public TPersistent {
  ORM_CLASS(TCanvas)
 public:
  TCanvas();
  TFont& Font() { return font_; }
  TBrush& Brush() { return brush_; }

  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);
  void TextOut(int x, int y, const std::string& text);
  void TextRect(const TRect& rect, int x, int y, const std::string& text);
  void Draw(int x, int y, const TBitmap& bitmap);
  // Draws part of a bitmap (one image of a glyph strip).
  void DrawPart(int x, int y, const TBitmap& bitmap, const TRect& source, bool transparent);
  void DrawFocusRect(const TRect& rect);
  void Line(int x1, int y1, int x2, int y2);
  int TextWidth(std::string_view text) const;
  int TextHeight(std::string_view text) const;

  const std::vector<TDrawOp>& Operations() const { return ops_; }
  void ClearOperations() { ops_.clear(); }

 private:
  TDrawOp Op(TDrawOp::Kind kind, const TRect& rect) const;
  TFont font_;
  TBrush brush_;
  std::vector<TDrawOp> ops_;
};

}  // namespace vcl
