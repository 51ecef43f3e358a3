#pragma once
// Screenshots of shown windows: the platform's grab of the window on the screen (an X
// server, Xvfb on machines without a display), or the window's own rendering where the
// platform cannot grab (offscreen).
//
// A program on the Qt widget set writes one by itself when ORM_SCREENSHOT names a PNG file:
// once its first window has been shown and painted, the window is written there, the path
// is printed, and the program ends unless ORM_SCREENSHOT_KEEP_RUNNING is set.
#include <QString>

class QWidget;

namespace qtws {

// Writes a PNG of the window; false when the picture could not be written.
bool WriteScreenshot(QWidget& window, const QString& path);

// Arranges the screenshot ORM_SCREENSHOT asks for, if it does; called when a window is first
// shown.
void ScreenshotWhenPainted(QWidget& window);

}  // namespace qtws
