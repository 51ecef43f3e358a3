/*
 * The first window handed in while the variable names a path claims the single automatic
 * screenshot of the run, and a one-shot timer then takes it. The result goes to stdout or stderr,
 * and the program ends in either case unless it was told to keep running.
 */
#include "platform/qt/Screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/vcl/Forms.h"

namespace qtws {

bool WriteScreenshot(QWidget& window, const QString& path) {
  QPixmap picture;
  if (QScreen* screen = window.screen(); screen && QGuiApplication::platformName() != "offscreen")
    picture = screen->grabWindow(window.winId());
  // A grab of the wrong size counts as failed too, so the widget then renders itself.
  if (picture.isNull() || picture.size() != window.size()) picture = window.grab();
  return !picture.isNull() && picture.save(path, "PNG");
}

void ScreenshotWhenPainted(QWidget& window) {
  static bool arranged = false;
  const char* path = std::getenv("ORM_SCREENSHOT");
  if (arranged || !path || !*path) return;
  arranged = true;
  QString target = QString::fromLocal8Bit(path);
  bool keepRunning = std::getenv("ORM_SCREENSHOT_KEEP_RUNNING") != nullptr;
  // The pause lets the window manager place the window and every widget paint.
  QTimer::singleShot(1500, [shown = QPointer<QWidget>(&window), target, keepRunning] {
    // The QPointer turns null if the window is destroyed during the pause; then nothing is written
    // and the program is not ended.
    if (!shown) return;
    if (WriteScreenshot(*shown, target))
      std::printf("Screenshot of \"%s\" written to %s\n", qPrintable(shown->windowTitle()),
                  qPrintable(target));
    else
      std::fprintf(stderr, "The screenshot of \"%s\" (%d x %d) could not be written to %s\n",
                   qPrintable(shown->windowTitle()), shown->width(), shown->height(),
                   qPrintable(target));
    std::fflush(stdout);
    if (!keepRunning)
      if (vcl::TApplication* app = vcl::TApplication::Current()) app->Terminate();
  });
}

}  // namespace qtws
