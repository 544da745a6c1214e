// The FAT volume's changes refuse what would break the volume: names through a folder's
// own "." and ".." entries, and the removal of a folder that holds anything.

#include "storage/fat_volume.h"

#include <gtest/gtest.h>

#include <cstring>

namespace koru {
namespace {

class FatVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<FatVolume> v = FatVolume::open(FatVolume::blank_floppy(), nullptr);
    ASSERT_TRUE(v);
    volume.emplace(std::move(*v));
    ASSERT_TRUE(volume->make_folder({"SUB"}, 0, 0, nullptr));
    ASSERT_TRUE(volume->write({"SUB", "A.TXT"}, {1, 2, 3}, 0, 0, nullptr));
  }
  std::optional<FatVolume> volume;
};

TEST_F(FatVolumeTest, DotEntriesNameNothingToChange) {
  std::vector<uint8_t> before = volume->image();
  for (const std::vector<std::string>& path :
       {std::vector<std::string>{"SUB", "."}, {"SUB", ".."}, {"."}, {".."}, {"SUB", ".", "A.TXT"}}) {
    std::string why;
    EXPECT_FALSE(volume->remove(path, &why));
    EXPECT_FALSE(volume->write(path, {9}, 0, 0, &why));
    EXPECT_FALSE(volume->make_folder(path, 0, 0, &why));
    EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(volume->image(), before);
}

// Any entry in use keeps the folder, also one that the listing does not show (a volume
// label, a name of blanks).
TEST_F(FatVolumeTest, AFolderWithAnyEntryInUseIsNotRemoved) {
  std::optional<FatEntry> file = volume->find({"SUB", "A.TXT"}, nullptr);
  ASSERT_TRUE(file);
  for (uint8_t attr : {uint8_t{0x08}, uint8_t{0x0F}, uint8_t{0x20}}) {
    SCOPED_TRACE(attr);
    std::vector<uint8_t> image = volume->image();
    image[file->offset + 11] = attr;
    if (attr == 0x20) std::memset(&image[file->offset], ' ', 8);
    std::optional<FatVolume> changed = FatVolume::open(image, nullptr);
    ASSERT_TRUE(changed);
    std::string why;
    EXPECT_FALSE(changed->remove({"SUB"}, &why));
    EXPECT_EQ(why, "the folder is not empty");
    EXPECT_EQ(changed->image(), image);
  }
  ASSERT_TRUE(volume->remove({"SUB", "A.TXT"}, nullptr));
  EXPECT_TRUE(volume->remove({"SUB"}, nullptr));
}

}  // namespace
}  // namespace koru
