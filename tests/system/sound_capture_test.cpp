// The whole program's sound capture: `koru --headless --frames N --wav FILE` writes what
// would have been played, the same bytes on every run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/run_koru.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

std::vector<uint8_t> capture(const std::string& rom, const std::string& config) {
  StartFolder folder;
  fs::copy_file(rom, folder.file("iplrom.dat"));
  if (!config.empty()) std::ofstream(folder.file("X68.CFG")) << config;
  KoruRun r = run_koru(folder.path(), {"--headless", "--frames", "110", "--wav", "out.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file_bytes(folder.file("out.wav"));
}

// 110 frames are two seconds of 16-bit stereo at 44.1 kHz (give or take the frame that
// is under way when the run stops), and a second run gives the same file.
TEST(SoundCaptureTest, WaveOfTheRunIsRepeatable) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  std::vector<uint8_t> wav = capture(rom, "");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le(wav, 22, 2), 2u);
  EXPECT_EQ(le(wav, 24, 4), 44100u);
  EXPECT_EQ(le(wav, 34, 2), 16u);
  const uint32_t data = le(wav, 40, 4);
  EXPECT_EQ(data, wav.size() - 44);
  EXPECT_NEAR(data / 4.0, 110 * 1136 * 44100.0 / 62500, 1136 * 44100.0 / 62500);
  EXPECT_EQ(capture(rom, ""), wav);
}

// With FM 0 nothing is produced: the file holds no frames.
TEST(SoundCaptureTest, FmZeroWritesNoSound) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  std::vector<uint8_t> wav = capture(rom, "KORU option setting.\n101,0,0,0,0,0,0,0\nFM:0\nEND:\n");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(le(wav, 40, 4), 0u);
}

}  // namespace
}  // namespace koru::test
