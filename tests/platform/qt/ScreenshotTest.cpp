// The screenshot command on a real X server (Xvfb): the sample window program is started,
// shows its window and ends after writing a PNG of exactly that window.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(ScreenshotTest, WritesAPngOfTheShownWindow) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  std::string source = std::getenv("ORM_SOURCE_DIR");
  std::filesystem::path out = std::filesystem::current_path() / "sample.png";
  std::string command = "env -u DISPLAY " + source + "/tools/screenshot.sh " + out.string() + " " +
                        ORM_SAMPLE_WINDOW + " > screenshot.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "see screenshot.log";
  QImage picture(QString::fromStdString(out.string()));
  ASSERT_FALSE(picture.isNull());
  // The sample window's client area is 640 x 400 below its menu-less top.
  EXPECT_EQ(picture.width(), 640);
  EXPECT_EQ(picture.height(), 400);
  // A window with controls, text and grid lines, not an empty surface.
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 8u);
}

}  // namespace
