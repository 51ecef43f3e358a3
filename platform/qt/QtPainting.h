#pragma once
// What the model's colours, fonts, pictures and recorded canvas operations look like in Qt.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>

#include "platform/vcl/Graphics.h"

class QPainter;

namespace qtws {

// The colour a model colour shows as; invalid for clNone and clDefault.
QColor ToQColor(vcl::TColor color);
// Text of the model (UTF-8) for Qt, and back.
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

// The families tried for a font: its own name, then fonts that cover the character set
// (CJK fonts for GB2312 and Big5, and as the last resort for every other set).
QStringList FontFamilies(const std::string& name, int charset);
// A Qt font of the model font's name, character set, height and style.
QFont ToQFont(const vcl::TFont& font);
QFont ToQFont(const std::string& name, int height, int charset, bool bold);

// The picture as an image; pixels of the transparent colour are see-through when asked.
QImage ToQImage(const vcl::TBitmap& bitmap, bool transparent);

// Draws the recorded operations of a canvas, in order.
void ReplayCanvas(QPainter& painter, const std::vector<vcl::TDrawOp>& operations);

}  // namespace qtws
