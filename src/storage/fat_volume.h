#pragma once
// A Human68k FAT volume held in memory: a 2HD floppy image (1232 sectors of 1024 bytes)
// or the first partition of a SASI hard-disk image, read and changed in place. The tool
// that fills images from the host (koru-disk) works on it; the image file itself is
// written by the caller.
//
// Directory entries are 32 bytes as on MS-DOS (name 8, extension 3, attribute, then
// time, date, first cluster and size, little-endian), except that Human68k keeps ten
// more name bytes at +12 (NUL-padded), so a name has up to 18 + 3 bytes. A first byte
// 0xE5 marks a deleted entry; a name starting with the Shift JIS byte 0xE5 stores 0x05.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koru {

inline constexpr uint32_t kXdfBytes = 77 * 2 * 8 * 1024;
inline constexpr uint8_t kAttrFolder = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrVolume = 0x08;

struct FatEntry {
  std::string name;  // Shift JIS, "NAME.EXT"
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;  // DOS format
  uint32_t cluster = 0, size = 0;
  std::size_t offset = 0;  // of the entry in the image
};

class FatVolume {
 public:
  // The volume of an image, or none with the reason in `why`.
  static std::optional<FatVolume> open(std::vector<uint8_t> image, std::string* why);

  // Blank formatted images: a 2HD floppy; a SASI unit of `megabytes`.
  static std::vector<uint8_t> blank_floppy();
  static std::optional<std::vector<uint8_t>> blank_hard_disk(uint32_t megabytes, std::string* why);

  const std::vector<uint8_t>& image() const { return image_; }

  // Path components are Shift JIS names; case does not matter. Each returns false with
  // the reason in `why` on failure.
  bool list(const std::vector<std::string>& folder, std::vector<FatEntry>& out, std::string* why) const;
  std::optional<FatEntry> find(const std::vector<std::string>& path, std::string* why) const;
  bool read(const FatEntry& e, std::vector<uint8_t>& out, std::string* why) const;
  // Replaces a file of the same name.
  bool write(const std::vector<std::string>& path, const std::vector<uint8_t>& data, uint16_t time, uint16_t date,
             std::string* why);
  // A file, or a folder that is empty.
  bool remove(const std::vector<std::string>& path, std::string* why);
  bool make_folder(const std::vector<std::string>& path, uint16_t time, uint16_t date, std::string* why);

 private:
  explicit FatVolume(std::vector<uint8_t> image) : image_(std::move(image)) {}
  bool layout(std::size_t base, std::string* why);

  uint32_t fat_get(uint32_t cluster) const;
  void fat_set(uint32_t cluster, uint32_t value);
  bool end_of_chain(uint32_t value) const { return value >= (fat16_ ? 0xFFF8u : 0xFF8u); }
  std::size_t cluster_offset(uint32_t cluster) const;
  uint32_t cluster_bytes() const { return cluster_sectors_ * sector_; }
  // The byte offsets of every entry slot of a folder (0 the root).
  bool folder_slots(uint32_t folder, std::vector<std::size_t>& out, std::string* why) const;
  bool resolve_folder(const std::vector<std::string>& folder, uint32_t& cluster, std::string* why) const;
  std::optional<FatEntry> lookup(uint32_t folder, const std::string& name) const;
  std::optional<std::size_t> free_slot(uint32_t folder, std::string* why);
  std::optional<uint32_t> allocate(uint32_t clusters, std::string* why);
  void free_chain(uint32_t cluster);
  void store_entry(std::size_t at, const std::string& name, uint8_t attr, uint16_t time, uint16_t date,
                   uint32_t cluster, uint32_t size);

  std::vector<uint8_t> image_;
  std::size_t base_ = 0;
  uint32_t sector_ = 0, cluster_sectors_ = 0, reserved_ = 0, fats_ = 0, root_entries_ = 0, fat_sectors_ = 0;
  uint32_t total_sectors_ = 0, clusters_ = 0;
  bool fat16_ = false;
};

// "NAME.EXT" from a directory entry's name fields; empty for a free or deleted one.
std::string entry_name(const uint8_t* entry);

}  // namespace koru
