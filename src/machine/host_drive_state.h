#pragma once
// The host drive's emulated state: the files Human68k has open on host folders and the
// searches it has going there. A file's descriptor is held from its open to its close;
// what a later start needs to open it again (the unit, the host path, the mode) and the
// position the program sees are kept beside it. A search keeps what it looks for and how
// far it has got; its listing is a host-side cache, rebuilt from these fields when it is
// missing.

#include <cstdint>

#include "base/fixed_string.h"

namespace koru {

inline constexpr int kHostOpenFiles = 64;
inline constexpr int kHostSearches = 64;
// Host names from the unit's folder down, '/' between them: a Human68k path (65 bytes of
// Shift JIS) and a 23-byte name take at most half as many bytes again in UTF-8.
inline constexpr std::size_t kHostPathBytes = 256;

// The open mode of a control block (+14, low four bits).
enum HostOpenMode : uint8_t {
  kHostOpenRead = 0,
  kHostOpenWrite = 1,
  kHostOpenReadWrite = 2,
};

struct HostOpenFile {
  uint8_t used;
  uint8_t unit;
  uint8_t mode;       // HostOpenMode
  uint8_t date_set;   // the program gave the file a date, which later writes keep
  int32_t fd;         // the host descriptor (valid while used)
  uint32_t key;       // the control block's key (+68)
  uint32_t position;  // the file position the program sees (the control block's +6)
  uint16_t time, date;
  FixedString<kHostPathBytes> path;
};

struct HostSearch {
  uint32_t id;  // the number in the search buffer (+2); 0 for a free slot
  uint8_t unit;
  uint8_t attributes;  // the search's attribute mask
  uint32_t position;   // the ordinal of the next entry of the listing
  FixedString<kHostPathBytes> folder;
  FixedString<19> stem_pattern;  // 18 bytes, blank-padded, '?' for any byte
  FixedString<4> ext_pattern;    // 3 bytes
};

struct HostDriveState {
  HostOpenFile files[kHostOpenFiles];
  HostSearch searches[kHostSearches];  // by id modulo kHostSearches
  uint32_t next_key;                   // 0 counts as 1
  uint32_t next_search;                // 0 counts as 1
};

}  // namespace koru
