// Screenshots: the displayed picture from the frame buffer's origin as a 24-bit PNG, the
// frame-numbered names, and a clear failure for a name that cannot be written.

#include "host/screenshot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_folder.h"
#include "support/video_fixture.h"

namespace koru::test {
namespace {

class ScreenshotTest : public VideoTest {};

TEST_F(ScreenshotTest, PictureComesFromTheOriginAsRgb) {
  setup_frame_buffer(true);
  VideoOutput& out = video_output();
  out.width = 4;
  out.height = 2;
  picture_row(out, 0)[0] = 0xF800;  // red
  picture_row(out, 0)[1] = 0x07E0;  // green
  picture_row(out, 1)[3] = 0x001F;  // blue
  out.pixels[0] = 0xFFFF;           // the border is not part of the picture
  std::vector<uint8_t> rgb = screenshot_rgb(out);
  ASSERT_EQ(rgb.size(), 4u * 2u * 3u);
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6)), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  EXPECT_EQ((std::vector<uint8_t>(rgb.end() - 3, rgb.end())), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(rgb[6], 0);

  setup_frame_buffer(false);  // 15-bit: bit 15 is the intensity bit, not colour
  out.width = 1;
  out.height = 1;
  picture_row(out, 0)[0] = 0xFC00;
  rgb = screenshot_rgb(out);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(ScreenshotTest, WritesAPngOfTheDisplayedSize) {
  TempFolder folder;
  VideoOutput& out = video_output();
  out.width = 768;
  out.height = 512;
  std::string error;
  std::string path = folder / "shot.png";
  ASSERT_TRUE(write_screenshot(out, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_EQ(bytes[2], 'N');
  auto be32 = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
  };
  EXPECT_EQ(be32(16), 768u);
  EXPECT_EQ(be32(20), 512u);
  EXPECT_EQ(bytes[24], 8);  // 8 bits per channel
  EXPECT_EQ(bytes[25], 2);  // RGB

  EXPECT_FALSE(write_screenshot(out, folder / "no-such-folder/shot.png", error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(ScreenshotNameTest, FrameNumbers) {
  EXPECT_EQ(screenshot_name("boot-%d.png", 120), "boot-120.png");
  EXPECT_EQ(screenshot_name("%d-%d", 7), "7-7");
  EXPECT_EQ(screenshot_name("100%%-%d.png", 3), "100%-3.png");
  EXPECT_EQ(screenshot_name("%s%n.png", 3), "%s%n.png");  // nothing else is a conversion
  EXPECT_TRUE(has_frame_number("a%d.png"));
  EXPECT_FALSE(has_frame_number("a.png"));
  EXPECT_FALSE(has_frame_number("a%%d.png"));
  EXPECT_FALSE(has_frame_number("a%"));
}

}  // namespace
}  // namespace koru::test
