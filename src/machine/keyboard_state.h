#pragma once
// The keyboard's record: the bytes queued for the MFP's USART.

#include <cstdint>

namespace koru {

inline constexpr uint32_t kKeyRingSize = 128;

// The bytes queued for the USART, and which keys the machine has been told are down.
struct KeyFifo {
  uint8_t ring[kKeyRingSize];
  uint32_t write_index;             // where the next byte goes
  uint32_t count;                   // bytes queued
  uint8_t key_state[kKeyRingSize];  // per key code: 0 down, 0x80 up
};

}  // namespace koru
