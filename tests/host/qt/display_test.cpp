// The desktop display: the pixel format's measurement, a dropped image, the screenshot's
// place.

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <fstream>

#include "base/paths.h"
#include "base/startup_log.h"
#include "host/qt/pixel_format.h"
#include "qt_fixture.h"
#include "storage/disk_image.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

using DisplayTest = DesktopTest;

TEST_F(DisplayTest, ThePixelFormatIsMeasuredOncePerColourDepth) {
  // -1 matches no real depth, so the measurement has to run, and 7 is neither of its two results,
  // so a value of 0 or 1 afterwards must come from the call.
  machine.options.bppreg = -1;
  machine.options.sel15bpp = 7;
  choose_pixel_format(24, 20);
  EXPECT_EQ(machine.options.bppreg, 24);
  EXPECT_TRUE(machine.options.sel15bpp == 0 || machine.options.sel15bpp == 1);
  // The marker 7 again: it survives only if the second call at depth 24 leaves the earlier result
  // alone.
  machine.options.sel15bpp = 7;
  choose_pixel_format(24, 20);  // measured already for this depth
  EXPECT_EQ(machine.options.sel15bpp, 7);
  EXPECT_EQ(startup_log().back(), "color mode is bad:   24 bit/pixel");
  EXPECT_GT(count_scaled_paints(true, 20), 0);
}

TEST_F(DisplayTest, ADroppedImageGoesIntoDriveZero) {
  TempFolder folder;
  std::string image = folder / "game.xdf";
  std::ofstream(image, std::ios::binary) << std::string(1261568, '\0');
  // sendEvent delivers before it returns and does not take ownership, so the data and both events
  // can live on the stack.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(image))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &drop);
  EXPECT_EQ(std::string(machine.floppy[0].image_name.c_str()), image);
  EXPECT_NE(machine.floppy[0].presence, 0);
  // Ejected while the folder is still in scope, so the drive does not keep an image whose folder
  // object is gone.
  eject_image(0);
}

TEST_F(DisplayTest, ScreenshotGoesBesideTheConfigurationFile) {
  TempFolder folder;
  // The paths are shared by the whole program. They are put back right after the screenshot,
  // before the ASSERT, which would leave the function early on failure.
  ProgramPaths saved = program_paths();
  program_paths().config_name = folder / "X68.CFG";
  // Static storage outlives the test body, so the pixels stay valid until TearDown has closed the
  // window, whether or not the view copies them.
  static uint16_t pixels[16 * 8];
  for (uint16_t& p : pixels) p = 0xF800;  // red in RGB 565
  window().view()->set_picture(pixels, 32, 16, 8, true, 32, 16);
  std::string path = window().save_screenshot();
  program_paths() = saved;
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), folder.path());
  QImage shot(QString::fromStdString(path));
  EXPECT_EQ(shot.size(), QSize(16, 8));  // the emulated screen itself, unscaled
  // The five red bits hold 31, which must widen to 255; a plain shift by three would give 248.
  EXPECT_EQ(shot.pixel(3, 3), qRgb(255, 0, 0));
}

}  // namespace
}  // namespace koru::test
