#pragma once
// The sprite controller at 0xEB0000-0xEBFFFF: the sprite table, the BG scroll and control
// registers, the display origin and resolution, the pattern memory (PCG) and the two BG
// data pages; mid-frame changes are logged per raster line (BG) or kept as snapshots of
// the sprite table (splits).

#include <cstdint>
#include "machine/sprite_state.h"

namespace koru {

// Word indices into the sprite memory.
inline constexpr uint32_t kBgScrollWord = 0x400;  // 0xEB0800: BG0 X, BG0 Y, BG1 X, BG1 Y
inline constexpr uint32_t kBgControlWord = 0x404;
inline constexpr uint32_t kHorizontalOriginWord = 0x406;      // 0xEB080C
inline constexpr uint32_t kVerticalOriginWord = 0x407;        // 0xEB080E
inline constexpr uint32_t kResolutionWord = 0x408;            // 0xEB0810
inline constexpr uint32_t kPcgWord = 0x4000;                  // 0xEB8000
inline constexpr uint32_t kBgDataWord[2] = {0x6000, 0x7000};  // 0xEBC000, 0xEBE000

// Handlers for addresses from 0xEB0000 on (page 117 above the MIDI board).
uint32_t sprite_read8(uint32_t address);
uint32_t sprite_read16(uint32_t address);
uint32_t sprite_read32(uint32_t address);
void sprite_write8(uint32_t address, uint32_t value);
void sprite_write16(uint32_t address, uint32_t value);
void sprite_write32(uint32_t address, uint32_t value);

// Program load: the sprite controller's window in page 117.
void install_sprite_controller();

// Raster hooks: the frame start empties the split list and logs the BG registers at line
// 0; vertical display start and early raster interrupts latch the resolution; a raster
// interrupt below the top arms the split recorder; the display end closes the last split.
void sprite_frame_start();
void sprite_latch_resolution();
void sprite_raster_interrupt(uint32_t raster_line);
void sprite_display_end(uint32_t raster_line);

}  // namespace koru
