/*
 * Converts the model's colours, text, fonts and bitmaps into Qt's and replays recorded canvas
 * operations with them. The conversions feed the replay: an invalid colour stands for no colour,
 * which makes a fill disappear and makes a pen fall back to a fixed colour. Operations are drawn
 * in the order recorded, and each carries its own colours and font, so the pen, brush or font it
 * needs is set before it draws.
 */
#include "platform/qt/QtPainting.h"

#include <QPainter>

namespace qtws {

// The model keeps red in the lowest byte and blue in the third: 0xFF8000 has red 0, green 128 and
// blue 255.
QColor ToQColor(vcl::TColor color) {
  if (color == vcl::clNone || color == vcl::clDefault) return {};
  uint32_t rgb = static_cast<uint32_t>(vcl::ColorToRGB(color));
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// The length is passed along, so a zero byte inside the text does not cut it short.
QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

// Qt tries the families from first to last, so the font's own name must lead. "Arial" with the
// Big5 set gives Arial followed by the three traditional families; an empty name is left out.
QStringList FontFamilies(const std::string& name, int charset) {
  QStringList families;
  if (!name.empty()) families << ToQString(name);
  const QStringList simplified{"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans SC"};
  const QStringList traditional{"WenQuanYi Zen Hei", "Noto Sans CJK TC", "Noto Sans TC"};
  if (charset == vcl::CHINESEBIG5_CHARSET) return families << traditional;
  if (charset == vcl::GB2312_CHARSET) return families << simplified;
  return families << "DejaVu Sans" << simplified;
}

QFont ToQFont(const std::string& name, int height, int charset, bool bold) {
  QFont font;
  font.setFamilies(FontFamilies(name, charset));
  // A negative height is the character height; a positive one includes the leading.
  int pixels = height < 0 ? -height : height * 4 / 5;
  // A height of -13 gives 13 pixels, and 20 gives 20 * 4 / 5 = 16. The lower limit also covers a
  // height of 0, because Qt refuses pixel sizes that are not positive.
  font.setPixelSize(std::max(pixels, 6));
  font.setBold(bold);
  return font;
}

QFont ToQFont(const vcl::TFont& f) {
  QFont font = ToQFont(f.Name(), f.Height(), f.Charset(), f.Bold());
  font.setItalic(f.Style() & vcl::FontStyle(vcl::TFontStyle::fsItalic));
  font.setUnderline(f.Style() & vcl::FontStyle(vcl::TFontStyle::fsUnderline));
  font.setStrikeOut(f.Style() & vcl::FontStyle(vcl::TFontStyle::fsStrikeOut));
  return font;
}

QImage ToQImage(const vcl::TBitmap& bitmap, bool transparent) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
  vcl::TColor clear = bitmap.TransparentColor();
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      vcl::TColor pixel = bitmap.Pixel(x, y);
      QColor color = ToQColor(pixel);
      // The comparison uses the model's value before conversion, so a pixel must equal the
      // transparent colour exactly to disappear.
      if (transparent && pixel == clear) color = Qt::transparent;
      image.setPixelColor(x, y, color);
    }
  return image;
}

namespace {

QRect ToQRect(const vcl::TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

void UseFont(QPainter& painter, const vcl::TDrawOp& op) {
  painter.setFont(ToQFont(op.fontName, op.fontHeight, op.fontCharset, op.bold));
  QColor color = ToQColor(op.fontColor);
  painter.setPen(color.isValid() ? color : QColor(Qt::black));
}

// The y given is the top of the text, but Qt draws from the baseline: with y 10 and an ascent of
// 12 the baseline is 22. The font must be set first, since the ascent is read from the painter's
// font.
void DrawText(QPainter& painter, const vcl::TDrawOp& op, int x, int y) {
  UseFont(painter, op);
  QFontMetrics metrics(painter.font());
  painter.drawText(QPoint(x, y + metrics.ascent()), ToQString(op.text));
}

}  // namespace

void ReplayCanvas(QPainter& painter, const std::vector<vcl::TDrawOp>& operations) {
  using Kind = vcl::TDrawOp::Kind;
  for (const vcl::TDrawOp& op : operations) {
    // Frames and lines have no colour of their own here and use the brush colour for their pen.
    QColor brush = ToQColor(op.brushColor);
    switch (op.kind) {
      case Kind::FillRect:
        if (brush.isValid()) painter.fillRect(ToQRect(op.rect), brush);
        break;
      case Kind::FrameRect:
        painter.setPen(brush.isValid() ? brush : QColor(Qt::gray));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the rectangle's size. Taking one off
        // keeps a frame from 10 to 30 on the pixels 10 to 29, inside the area a fill of the same
        // rectangle covers.
        painter.drawRect(ToQRect(op.rect).adjusted(0, 0, -1, -1));
        break;
      case Kind::FocusRect:
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ToQRect(op.rect).adjusted(0, 0, -1, -1));
        break;
      case Kind::Line:
        painter.setPen(brush.isValid() ? brush : QColor(Qt::black));
        painter.drawLine(op.rect.Left, op.rect.Top, op.rect.Right, op.rect.Bottom);
        break;
      case Kind::TextOut: DrawText(painter, op, op.rect.Left, op.rect.Top); break;
      case Kind::TextRect: {
        if (brush.isValid()) painter.fillRect(ToQRect(op.rect), brush);
        // The clip applies to this one operation; restoring the painter keeps it from cutting off
        // what is drawn next.
        painter.save();
        painter.setClipRect(ToQRect(op.rect));
        // For text in a rectangle, the source field holds the point where the text starts, not a
        // part of a picture.
        DrawText(painter, op, op.source.Left, op.source.Top);
        painter.restore();
        break;
      }
      case Kind::Draw:
        if (op.bitmap && !op.bitmap->Empty()) {
          QImage image = ToQImage(*op.bitmap, op.transparent || op.bitmap->Transparent());
          // A source without width stands for the whole picture. The picture is drawn unscaled, so
          // just the left and top of the target rectangle count.
          QRect source = op.source.Width() > 0 ? ToQRect(op.source) : image.rect();
          painter.drawImage(QPoint(op.rect.Left, op.rect.Top), image, source);
        }
        break;
    }
  }
}

}  // namespace qtws
