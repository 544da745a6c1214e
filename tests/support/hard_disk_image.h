#pragma once
// Builds a bootable SASI hard-disk image of 256-byte records the way Human68k lays one
// out: a boot program in records 0-3, the partition table ("X68K", then 16-byte entries
// from +0x10: the name "Human68k", flags and first record, length in records) in record 4,
// and one partition from record 33. Human68k derives the partition's layout from its
// length alone: 1 KB sectors, one per cluster, one reserved sector (the partition's boot
// sector, records 33-36), two FATs of ceil(3 (n + 2) / 2048) sectors for n sectors, then
// 512 root entries. The files are stored one after the other from cluster 2.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace koru::test {

struct HdFile {
  std::string name;  // 8.3
  std::vector<uint8_t> data;
};

struct HardDiskImage {
  std::vector<uint8_t> bytes;
  uint32_t partition_record = 0;       // where the partition starts
  std::vector<uint32_t> first_record;  // of each file's data
};

inline constexpr uint32_t kHdRecord = 256;
inline constexpr uint32_t kHdSector = 1024;
inline constexpr uint32_t kPartitionRecord = 33;

inline void put16le(std::vector<uint8_t>& b, std::size_t o, uint32_t v) {
  b[o] = static_cast<uint8_t>(v);
  b[o + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32le(std::vector<uint8_t>& b, std::size_t o, uint32_t v) {
  put16le(b, o, v);
  put16le(b, o + 2, v >> 16);
}
inline void put32be(std::vector<uint8_t>& b, std::size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[o + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// `sectors` is the partition's size in 1 KB sectors (FAT12 needs fewer than 4085).
inline HardDiskImage build_hard_disk(const std::vector<uint8_t>& boot_program, const std::vector<HdFile>& files,
                                     uint32_t sectors = 2000) {
  HardDiskImage out;
  out.partition_record = kPartitionRecord;
  uint32_t records = kPartitionRecord + sectors * 4;
  std::vector<uint8_t>& b = out.bytes;
  b.assign(static_cast<std::size_t>(records) * kHdRecord, 0);

  std::memcpy(b.data(), boot_program.data(), boot_program.size() < 1024 ? boot_program.size() : 1024);
  std::size_t table = 4 * kHdRecord;
  std::memcpy(&b[table], "X68K", 4);
  put32be(b, table + 4, records);
  put32be(b, table + 8, records);
  put32be(b, table + 12, records);
  std::memcpy(&b[table + 16], "Human68k", 8);
  put32be(b, table + 24, kPartitionRecord);  // flags 0: the partition the unit boots
  put32be(b, table + 28, sectors * 4);

  uint32_t fat_sectors = (3 * (sectors + 2) + 2047) / 2048;
  uint32_t root_sector = 1 + 2 * fat_sectors;
  uint32_t data_sector = root_sector + 512 * 32 / kHdSector;
  std::size_t base = static_cast<std::size_t>(kPartitionRecord) * kHdRecord;
  auto sector = [&](uint32_t s) { return base + static_cast<std::size_t>(s) * kHdSector; };

  // The partition's boot sector carries the parameter block the test's reader uses.
  std::size_t boot = sector(0);
  b[boot] = 0x60;
  b[boot + 1] = 0xFE;
  put16le(b, boot + 11, kHdSector);
  b[boot + 13] = 1;
  put16le(b, boot + 14, 1);
  b[boot + 16] = 2;
  put16le(b, boot + 17, 512);
  put16le(b, boot + 19, sectors);
  b[boot + 21] = 0xF8;
  put16le(b, boot + 22, fat_sectors);

  std::vector<uint32_t> fat(sectors + 2, 0);
  fat[0] = 0xFF8;
  fat[1] = 0xFFF;
  uint32_t cluster = 2;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const HdFile& f = files[i];
    uint32_t clusters = static_cast<uint32_t>((f.data.size() + kHdSector - 1) / kHdSector);
    uint32_t first = f.data.empty() ? 0 : cluster;
    for (uint32_t c = 0; c < clusters; ++c) fat[cluster + c] = c + 1 < clusters ? cluster + c + 1 : 0xFFF;
    std::size_t at = sector(data_sector + cluster - 2);
    std::memcpy(&b[at], f.data.data(), f.data.size());
    out.first_record.push_back(static_cast<uint32_t>(at / kHdRecord));

    std::size_t e = sector(root_sector) + i * 32;
    std::string name(11, ' ');
    std::string_view n = f.name;
    std::size_t dot = n.find('.');
    std::string_view stem = n.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : n.substr(dot + 1);
    name.replace(0, stem.size(), stem);
    name.replace(8, ext.size(), ext);
    std::memcpy(&b[e], name.data(), 11);
    b[e + 11] = 0x20;
    put16le(b, e + 22, 0x6000);                      // 12:00
    put16le(b, e + 24, (46 << 9) | (12 << 5) | 24);  // 2026-12-24
    put16le(b, e + 26, first);
    put32le(b, e + 28, static_cast<uint32_t>(f.data.size()));
    cluster += clusters;
  }
  for (uint32_t copy = 0; copy < 2; ++copy) {
    std::size_t at = sector(1 + copy * fat_sectors);
    for (uint32_t c = 0; c + 1 < fat.size(); c += 2) {
      uint32_t v = fat[c] | fat[c + 1] << 12;
      b[at + c / 2 * 3] = static_cast<uint8_t>(v);
      b[at + c / 2 * 3 + 1] = static_cast<uint8_t>(v >> 8);
      b[at + c / 2 * 3 + 2] = static_cast<uint8_t>(v >> 16);
    }
  }
  return out;
}

}  // namespace koru::test
