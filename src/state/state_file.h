#pragma once
// The state file's container: a small header (magic, format version, the KORU version,
// the model, the identity of the ROM images and the memory size, the time of saving)
// followed by named sections, each with its own version and length, compressed with
// zstd as one block and guarded by a CRC-32 over everything after the checksum field.
// Every number is little-endian and of fixed width.
//
//   0  "KORUSTAT"
//   8  u32 format version
//  12  u32 CRC-32 of the bytes from offset 16 to the end
//  16  u32 header length (offset of the compressed sections)
//  20  u32 compressed length
//  24  u64 length of the sections uncompressed
//  32  text KORU version, text model (u8 length, then the bytes)
//      u64 IPL ROM hash, u64 CG ROM hash, u32 main memory bytes, i64 seconds since 1970
//  the sections: text name, u32 version, u32 length, the body

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

inline constexpr char kStateMagic[8] = {'K', 'O', 'R', 'U', 'S', 'T', 'A', 'T'};
inline constexpr uint32_t kStateFormatVersion = 1;
// Larger than any machine this program makes: a longer length field is damage.
inline constexpr uint64_t kStateMaxSectionBytes = 64ull << 20;

struct StateHeader {
  uint32_t format_version = kStateFormatVersion;
  std::string koru_version;
  std::string model;
  uint64_t ipl_rom_hash = 0;
  uint64_t cg_rom_hash = 0;
  uint32_t ram_size = 0;
  int64_t saved_at = 0;
};

struct StateSection {
  std::string name;
  uint32_t version = 1;
  std::vector<uint8_t> body;
};

struct StateFile {
  StateHeader header;
  std::vector<StateSection> sections;

  const StateSection* find(const std::string& name) const {
    for (const StateSection& s : sections) {
      if (s.name == name) return &s;
    }
    return nullptr;
  }
};

std::vector<uint8_t> encode_state_file(const StateFile& file);
// False with the reason in `why` for anything but a whole, undamaged file of a format
// version this program reads.
bool decode_state_file(const std::vector<uint8_t>& bytes, StateFile& file, std::string& why);
// Only the header (the window's slot list): no decompression.
bool decode_state_header(const std::vector<uint8_t>& bytes, StateHeader& header, std::string& why);

uint32_t crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0);
// A 64-bit hash of contents (ROM images, disk images): equal contents, equal hashes.
uint64_t content_hash(const uint8_t* data, std::size_t size);

}  // namespace koru
