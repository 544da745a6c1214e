#pragma once
// The DMA controller's record.

#include <cstdint>

#include "base/register_bits.h"

namespace koru {

// CSR: the channel's status; a written one clears its bit.
inline constexpr uint8_t kCsrCoc = 0x80;  // channel operation complete
inline constexpr uint8_t kCsrBtc = 0x40;  // block transfer complete
inline constexpr uint8_t kCsrNdt = 0x20;  // normal device termination
inline constexpr uint8_t kCsrErr = 0x10;  // error
inline constexpr uint8_t kCsrAct = 0x08;  // channel active

// CCR: the channel's control.
inline constexpr uint8_t kCcrStr = 0x80;  // start operation
inline constexpr uint8_t kCcrCnt = 0x40;  // continue operation
inline constexpr uint8_t kCcrHlt = 0x20;  // halt operation
inline constexpr uint8_t kCcrSab = 0x10;  // software abort
inline constexpr uint8_t kCcrInt = 0x08;  // interrupt enable

// The fields of OCR, DCR and SCR.
inline constexpr RegisterBits8 kOcrDeviceToMemory{0x80};
inline constexpr RegisterBits8 kOcrSize{0x30};         // byte, word, long, byte
inline constexpr RegisterBits8 kOcrChain{0x0C};        // none, reserved, array, link array
inline constexpr RegisterBits8 kDcrDeviceType{0x30};   // 2 and 3 are addressed by their acknowledge line
inline constexpr RegisterBits8 kDcrPortSize16{0x08};   // a 16-bit port: operands go over whole
inline constexpr RegisterBits8 kScrMemoryCount{0x0C};  // hold, count up, count down, hold
inline constexpr RegisterBits8 kScrDeviceCount{0x03};

struct Dma {
  uint8_t reg[256];          // channel c at 0x40 x c, high byte of each word first
  uint8_t interrupt_vector;  // presented for the level-3 interrupt
  uint8_t transfer_running;  // 1 while channel 2 copies
};

}  // namespace koru
