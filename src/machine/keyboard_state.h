#pragma once
// The keyboard's record: the bytes queued for the MFP's USART.

#include <cstddef>
#include <cstdint>

#include "base/fixed_string.h"

namespace koru {

inline constexpr uint32_t kKeyRingSize = 128;

// The bytes queued for the USART, and which keys the machine has been told are down.
struct KeyFifo {
  uint8_t ring[kKeyRingSize];
  uint32_t write_index;             // where the next byte goes
  uint32_t count;                   // bytes queued
  uint8_t key_state[kKeyRingSize];  // per key code: 0 down, 0x80 up
};

// The type-ahead text (koru -c): typed into the machine once the system is up. It
// belongs to the run, so a machine reset keeps what is still to type.
inline constexpr std::size_t kTypeAheadSize = 4096;
struct TypeAhead {
  FixedString<kTypeAheadSize> text;
  uint32_t next;           // index of the next character to type
  uint32_t delay;          // IOCS calls still to pass before typing starts
  uint32_t key_sense_run;  // key sense calls since the last other IOCS call
};

}  // namespace koru
