// The disk calls and the DIM expansion fed with arbitrary registers and headers: they
// never fault, never touch a file that is not an image, and leave no temporary file.

#include <filesystem>
#include <random>

#include "storage/disk_fixture.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

using DiskRobustnessTest = DiskTest;

TEST_F(DiskRobustnessTest, ArbitraryRegistersOnEveryCall) {
  std::mt19937 rng(20261224);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  ASSERT_TRUE(insert_image(0, image("short.xdf", patterned(100 * 1024))));
  ASSERT_TRUE(insert_image(1, raw_image("full.xdf")));
  image("hd1.hdf", patterned(64 * 256));
  folder.write("keep.txt", {1, 2, 3});
  machine.options.eject = 0;  // the drives keep their images through the run

  const uint32_t units[] = {0x9000, 0x9100, 0x9200, 0x9370, 0x90FF, 0x8000, 0x8100, 0x8F00, 0x0100, 0xFFFF};
  for (int i = 0; i < 20000; ++i) {
    uint32_t number = 0x40 + pick(16);
    uint32_t unit = pick(8) == 0 ? static_cast<uint32_t>(rng()) : units[pick(10)];
    // Positions mostly near the start of the images, so that the files stay small.
    uint32_t position = pick(4) == 0 ? static_cast<uint32_t>(rng()) & 0xFF00FFFF : pick(0x10000);
    uint32_t count = pick(16) == 0 ? static_cast<uint32_t>(rng()) : pick(3 * 8192);
    uint32_t buffer = pick(4) == 0 ? static_cast<uint32_t>(rng()) : pick(0x400000);
    if (number == kDiskFormat && pick(4) != 0) continue;  // each format adds a unit file
    call(number, unit, position, count, buffer);
  }
  EXPECT_EQ(read_file_bytes(folder.file("keep.txt")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(temporary_files().empty());
  for (const auto& e : fs::directory_iterator(folder.path())) {
    std::string name = e.path().filename().string();
    bool known = name == "short.xdf" || name == "full.xdf" || name == "keep.txt" || name == "tmp" ||
                 (name.rfind("hd", 0) == 0 && name.ends_with(".hdf"));
    EXPECT_TRUE(known) << name;
    // Hard disks end at SASI's last block; floppy images at their geometry's last track.
    if (e.is_regular_file()) {
      EXPECT_LE(e.file_size(), name.ends_with(".xdf") ? kRawImageSize : (1u << 21) * 256u) << name;
    }
  }
}

TEST_F(DiskRobustnessTest, ArbitraryDimImages) {
  std::mt19937 rng(1224);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes(rng() % 2 ? 256 + rng() % (8 * 9216) : rng() % 300);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    if (!bytes.empty() && rng() % 2) bytes[0] = static_cast<uint8_t>(rng() % 4);
    // Few present tracks, so that most images are complete.
    for (std::size_t t = 1; t < 171 && t < bytes.size(); ++t) bytes[t] = rng() % 64 == 0;
    std::string path = image("x.dim", bytes);
    if (insert_image(2, path)) {
      const FloppyDrive& d = machine.floppy[2];
      EXPECT_EQ(d.media_type & 0x80, 0x80);
      uintmax_t size = fs::file_size(d.image_path.str());
      EXPECT_EQ(size % kDiskGeometry[d.media_type & 3].track_bytes, 0u);
      call(kDiskRead, 0x9200, chr(3, rng() % 82, rng() % 2, rng() % 16), rng() % 20000);
      call(kDiskWrite, 0x9200, chr(3, rng() % 82, rng() % 2, 1 + rng() % 15), rng() % 20000);
      EXPECT_EQ(fs::file_size(d.image_path.str()), size) << "the copy keeps its geometry";
    } else {
      EXPECT_EQ(machine.floppy[2].presence, 0);
    }
    EXPECT_EQ(read_file_bytes(path), bytes) << "a DIM file is never written";
    eject_image(2);
    EXPECT_TRUE(temporary_files().empty());
  }
}

}  // namespace
}  // namespace koru::test
