#pragma once
// Reads files out of a Human68k FAT volume held in an image (a floppy image, or one
// partition of a hard-disk image), so that tests can look at what the emulated system
// wrote. The layout comes from the parameter block in the volume's boot sector, at the
// MS-DOS offsets and little-endian like the FAT itself.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koru::test {

inline std::vector<uint8_t> read_file_bytes(const std::string& path) {
  // In blocks: byte by byte through a stream iterator costs most of a fuzz run's time.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}

class FatVolume {
 public:
  // The volume starts at byte `base` of the image.
  FatVolume(const std::vector<uint8_t>& image, std::size_t base = 0) : image_(image), base_(base) {
    if (image.size() < base + 32) return;
    sector_ = le16(11);
    cluster_sectors_ = at(13);
    reserved_ = le16(14);
    fats_ = at(16);
    root_entries_ = le16(17);
    fat_sectors_ = le16(22);
    valid_ = sector_ >= 128 && cluster_sectors_ != 0 && fats_ != 0 && root_entries_ != 0 && fat_sectors_ != 0;
  }

  bool valid() const { return valid_; }
  uint32_t sector_size() const { return sector_; }

  // The contents of a file in the root folder, by its 8.3 name ("RESULT.TXT").
  std::optional<std::string> read_root_file(std::string_view name) const {
    std::size_t e = root_entry(name);
    if (e == 0) return std::nullopt;
    return read_chain(first_cluster(e), file_size(e));
  }

 private:
  uint32_t at(std::size_t o) const { return image_[base_ + o]; }

  // The offset of the file's root entry, 0 when there is none.
  std::size_t root_entry(std::string_view name) const {
    if (!valid_) return 0;
    std::string want = dir_name(name);
    std::size_t root = base_ + static_cast<std::size_t>(reserved_ + fats_ * fat_sectors_) * sector_;
    for (uint32_t i = 0; i < root_entries_; ++i) {
      std::size_t e = root + i * 32;
      if (e + 32 > image_.size() || image_[e] == 0) break;
      if (image_[e] == 0xE5) continue;
      if (std::string(reinterpret_cast<const char*>(&image_[e]), 11) == want) return e;
    }
    return 0;
  }
  uint32_t first_cluster(std::size_t e) const { return static_cast<uint32_t>(image_[e + 26] | image_[e + 27] << 8); }
  uint32_t file_size(std::size_t e) const {
    return static_cast<uint32_t>(image_[e + 28] | image_[e + 29] << 8 | image_[e + 30] << 16 | image_[e + 31] << 24);
  }
  std::size_t data_offset() const {
    return base_ + static_cast<std::size_t>(reserved_ + fats_ * fat_sectors_) * sector_ +
           static_cast<std::size_t>(root_entries_) * 32;
  }
  uint32_t le16(std::size_t o) const { return at(o) | at(o + 1) << 8; }

  static std::string dir_name(std::string_view name) {
    std::string out(11, ' ');
    std::size_t dot = name.find('.');
    std::string_view stem = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    out.replace(0, stem.size() < 8 ? stem.size() : 8, stem.substr(0, 8));
    out.replace(8, ext.size() < 3 ? ext.size() : 3, ext.substr(0, 3));
    return out;
  }

  uint32_t fat12(uint32_t cluster) const {
    std::size_t fat = base_ + static_cast<std::size_t>(reserved_) * sector_;
    std::size_t o = fat + cluster * 3 / 2;
    if (o + 1 >= image_.size()) return 0xFFF;
    uint32_t v = static_cast<uint32_t>(image_[o] | image_[o + 1] << 8);
    return cluster & 1 ? v >> 4 : v & 0xFFF;
  }

  std::optional<std::string> read_chain(uint32_t cluster, uint32_t size) const {
    std::size_t data = data_offset();
    std::size_t cluster_bytes = static_cast<std::size_t>(cluster_sectors_) * sector_;
    std::string out;
    for (uint32_t steps = 0; out.size() < size && cluster >= 2 && cluster < 0xFF0 && steps < 4096; ++steps) {
      std::size_t o = data + (cluster - 2) * cluster_bytes;
      if (o + cluster_bytes > image_.size()) return std::nullopt;
      std::size_t n = size - out.size() < cluster_bytes ? size - out.size() : cluster_bytes;
      out.append(reinterpret_cast<const char*>(&image_[o]), n);
      cluster = fat12(cluster);
    }
    if (out.size() != size) return std::nullopt;
    return out;
  }

  const std::vector<uint8_t>& image_;
  std::size_t base_;
  bool valid_ = false;
  uint32_t sector_ = 0, cluster_sectors_ = 0, reserved_ = 0, fats_ = 0, root_entries_ = 0, fat_sectors_ = 0;
};

}  // namespace koru::test
