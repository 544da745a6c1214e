// The state file's container: header, sections, compression and checksum.

#include "state/state_file.h"

#include <zstd.h>

#include <cstring>

#include "base/le_bytes.h"
#include "state/byte_stream.h"

namespace koru {
namespace {

// Affects only the size and the time of a save. Unpacking does not need the level, so it can
// change without a new format version.
constexpr int kCompressionLevel = 3;

// The header after the magic and the version; `why` set on failure.
bool read_header(const std::vector<uint8_t>& bytes, StateHeader& h, uint32_t& header_length, uint32_t& packed,
                 uint64_t& unpacked, std::string& why) {
  // The length is tested first, so that the comparison never reads past the end of a short file.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kStateMagic, 8) != 0) {
    why = bytes.size() < 8 ? "the file is too short to be a state" : "the file is not a KORU state";
    return false;
  }
  ByteReader c(bytes, 8);
  h.format_version = c.u32();
  if (c.bad()) {
    why = "the file is truncated (in its header)";
    return false;
  }
  // Tested before anything further is read, because the layout of the rest depends on the version.
  if (h.format_version == 0 || h.format_version > kStateFormatVersion) {
    why = "the state's format version " + std::to_string(h.format_version) + " is newer than this KORU reads (" +
          std::to_string(kStateFormatVersion) + ")";
    return false;
  }
  // Still read, to step over bytes 12 to 15; the lengths follow at 16, 20 and 24, and the first
  // text at 32.
  c.u32();  // the checksum, checked by the caller
  header_length = c.u32();
  packed = c.u32();
  unpacked = c.u64();
  h.koru_version = c.short_text();
  h.model = c.short_text();
  h.ipl_rom_hash = c.u64();
  h.cg_rom_hash = c.u64();
  h.ram_size = c.u32();
  h.saved_at = static_cast<int64_t>(c.u64());
  // The reads above are checked together here. A header length greater than what was read is
  // accepted if it fits in the file, since the compressed data is found by that length; a smaller
  // one would make the two overlap.
  if (c.bad() || header_length > bytes.size() || header_length < c.at()) {
    why = "the file is truncated (in its header)";
    return false;
  }
  return true;
}

}  // namespace

// The usual reflected CRC-32. The complement on entry undoes the one on return, so a result passed
// in as `crc` continues over the next block as if both were one. Empty data gives `crc` back.
uint32_t crc32(const uint8_t* data, std::size_t size, uint32_t crc) {
  static const auto table = [] {
    struct Table {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight bit steps for one byte value. For 128, seven shifts bring the bit down to 1 and the
      // eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint64_t content_hash(const uint8_t* data, std::size_t size) {
  // Eight bytes at a time, each word mixed by multiplication and rotation (as the
  // well-known fast non-cryptographic hashes do); the length goes in at the end.
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t h = 0x27D4EB2F165667C5ull;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w = 0;
    // Built from the highest byte down, so the word is little-endian on every host: bytes 01 02
    // and six zeros give 0x0201.
    for (int k = 7; k >= 0; --k) w = w << 8 | data[i + static_cast<std::size_t>(k)];
    w *= kPrime2;
    w = (w << 31) | (w >> 33);
    h ^= w * kPrime1;
    h = ((h << 27) | (h >> 37)) * kPrime1 + 0x85EBCA77C2B2AE63ull;
  }
  // The last bytes, at most seven: 19 bytes make two words and three single steps.
  for (; i < size; ++i) {
    h ^= data[i] * 0x27D4EB2F165667C5ull;
    h = ((h << 11) | (h >> 53)) * kPrime1;
  }
  h ^= size;
  // The shifts and multiplications from here on spread every input bit over the whole result.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= 0x165667B19E3779F9ull;
  h ^= h >> 32;
  return h;
}

// Packs all sections as one stream, so they are compressed together. Returns an empty vector when
// the compression fails.
std::vector<uint8_t> encode_state_file(const StateFile& file) {
  ByteWriter sections;
  for (const StateSection& s : file.sections) {
    sections.short_text(s.name);
    sections.u32(s.version);
    sections.u32(static_cast<uint32_t>(s.body.size()));
    sections.raw(s.body.data(), s.body.size());
  }
  const std::vector<uint8_t>& plain = sections.bytes;
  ByteWriter head;
  const StateHeader& h = file.header;
  head.raw(kStateMagic, 8);
  head.u32(h.format_version);
  // These three places are filled in at the end, when the sizes are known.
  head.u32(0);  // checksum
  head.u32(0);  // header length
  head.u32(0);  // compressed length
  head.u64(plain.size());
  head.short_text(h.koru_version);
  head.short_text(h.model);
  head.u64(h.ipl_rom_hash);
  head.u64(h.cg_rom_hash);
  head.u32(h.ram_size);
  head.u64(static_cast<uint64_t>(h.saved_at));
  std::vector<uint8_t>& out = head.bytes;
  // Taken before the resize below, as `out` is the header's own buffer and the compressed data
  // goes right behind it.
  std::size_t header_length = out.size();
  std::size_t bound = ZSTD_compressBound(plain.size());
  out.resize(header_length + bound);
  std::size_t packed = ZSTD_compress(out.data() + header_length, bound, plain.data(), plain.size(), kCompressionLevel);
  if (ZSTD_isError(packed)) return {};
  out.resize(header_length + packed);
  put32(out.data() + 16, static_cast<uint32_t>(header_length));
  put32(out.data() + 20, static_cast<uint32_t>(packed));
  // Comes last, because the checksum covers everything from byte 16 on, including the two lengths
  // just written. The magic, the version and the checksum itself lie outside it.
  put32(out.data() + 12, crc32(out.data() + 16, out.size() - 16));
  return out;
}

// Reads the header without checking the checksum or unpacking, so success says nothing about the
// sections.
bool decode_state_header(const std::vector<uint8_t>& bytes, StateHeader& header, std::string& why) {
  uint32_t header_length = 0, packed = 0;
  uint64_t unpacked = 0;
  return read_header(bytes, header, header_length, packed, unpacked, why);
}

// Each check relies on the ones before it. `file` is cleared first and filled along the way, so
// after a failure it may hold a part and must not be used.
bool decode_state_file(const std::vector<uint8_t>& bytes, StateFile& file, std::string& why) {
  uint32_t header_length = 0, packed = 0;
  uint64_t unpacked = 0;
  file = StateFile{};
  if (!read_header(bytes, file.header, header_length, packed, unpacked, why)) return false;
  // Added in 64 bits, so that two large 32-bit lengths cannot wrap round to a matching size.
  if (static_cast<uint64_t>(header_length) + packed != bytes.size()) {
    why = bytes.size() < static_cast<uint64_t>(header_length) + packed
              ? "the file is truncated (" + std::to_string(bytes.size()) + " of " +
                    std::to_string(static_cast<uint64_t>(header_length) + packed) + " bytes)"
              : "the file has bytes beyond its end";
    return false;
  }
  if (le32(bytes.data() + 12) != crc32(bytes.data() + 16, bytes.size() - 16)) {
    why = "the file is damaged (its checksum does not match)";
    return false;
  }
  // Bounds the length before memory is allocated for it.
  if (unpacked > 16 * kStateMaxSectionBytes) {
    why = "the file is damaged (its length fields are impossible)";
    return false;
  }
  std::vector<uint8_t> plain(static_cast<std::size_t>(unpacked));
  std::size_t n = ZSTD_decompress(plain.data(), plain.size(), bytes.data() + header_length, packed);
  if (ZSTD_isError(n) || n != plain.size()) {
    why = std::string("the file is damaged (its compressed data does not unpack") +
          (ZSTD_isError(n) ? std::string(": ") + ZSTD_getErrorName(n) : std::string()) + ")";
    return false;
  }
  // No section count is stored; sections are read until the stream is used up, and an empty stream
  // gives none.
  ByteReader c(plain);
  while (c.at() < plain.size()) {
    StateSection s;
    s.name = c.short_text();
    s.version = c.u32();
    uint32_t length = c.u32();
    const uint8_t* body = c.raw(length);
    if (c.bad()) {
      why = "the file is damaged (section '" + s.name + "' runs past the end)";
      return false;
    }
    // Copied only after the check above has shown that the whole body was there, and because
    // `plain` ends with this function.
    s.body.assign(body, body + length);
    file.sections.push_back(std::move(s));
  }
  return true;
}

}  // namespace koru
