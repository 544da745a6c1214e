#include "video/vid_text.h"

#include <array>
#include <cstring>

#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "video/video.h"
#include "video/video_output.h"

namespace koru {
namespace {

constexpr uint32_t kLineBytes = 128;
constexpr uint16_t kSimultaneous = 0x100;  // R21 bit 8
constexpr uint16_t kBitMask = 0x200;       // R21 bit 9
constexpr uint8_t kTextOn = 0x20;          // R2 low byte
constexpr uint8_t kAh = 0x40;              // R2 high byte

void mark_line(uint32_t offset) { machine.video.text_written[(offset >> 7) & 0x3FF] = 1; }

// Stores a byte (N = 1) or word (N = 2) as the CRTC's access controls say: into every
// plane R21 selects in simultaneous access, else at the address itself; with the bit
// mask on, the 1 bits of R23 keep the old VRAM bits.
template <int N>
void text_store(uint32_t a, uint32_t v) {
  const Crtc& c = machine.crtc;
  uint32_t r21 = c.reg[21];
  uint32_t offset = a & (kTextPlaneSize - 1);
  bool masked = r21 & kBitMask;
  uint32_t mask = 0;
  if (masked) mask = N == 2 ? c.reg[23] : (a & 1) ? (c.reg[23] & 0xFF) : (c.reg[23] >> 8);
  auto put = [&](uint8_t* p) {
    uint32_t old = N == 2 ? load_be16(p) : *p;
    uint32_t value = masked ? (old & mask) | (v & ~mask) : v;
    if constexpr (N == 2) {
      store_be16(p, value);
    } else {
      store_8(p, value);
    }
  };
  if (r21 & kSimultaneous) {
    uint32_t planes = (r21 >> 4) & 0xF;
    if (planes == 0) return;
    uint8_t* base = machine.ram + kTextVramBase + offset;
    for (uint32_t p = 0; p < 4; ++p) {
      if (planes & (1u << p)) put(base + p * kTextPlaneSize);
    }
  } else {
    put(machine.ram + a);
  }
  mark_line(offset);
}

// Byte k of spread[b] is bit 7 - k of b: the eight pixels of a plane byte, left first.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint64_t v = 0;
    for (uint32_t k = 0; k < 8; ++k) v |= static_cast<uint64_t>((b >> (7 - k)) & 1) << (8 * k);
    t[b] = v;
  }
  return t;
}();

}  // namespace

void text_write8(uint32_t a, uint32_t v) { text_store<1>(a, v & 0xFF); }
void text_write16(uint32_t a, uint32_t v) { text_store<2>(a, v & 0xFFFF); }
void text_write32(uint32_t a, uint32_t v) {
  if (machine.crtc.reg[21] & kBitMask) {
    text_store<2>(a + 2, v & 0xFFFF);  // the masked long is two word writes, low word first
    text_store<2>(a, v >> 16);
  } else {
    text_store<2>(a, v >> 16);
    text_store<2>(a + 2, v & 0xFFFF);
  }
}

void install_text_pages() {
  for (uint32_t page = kTextVramBase >> kPageShift; page < (kTextVramBase >> kPageShift) + 4; ++page) {
    set_page_reads(page, ram_read8, ram_read16, ram_read32);
    set_page_writes(page, text_write8, text_write16, text_write32);
    set_page_fetch(page, true);
  }
}

void mark_text_lines_written(uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) machine.video.text_written[(first + i) & 0x3FF] = 1;
}

bool draw_text(FrameContext& f, bool drawn) {
  if (!(f.layers_on & kTextOn)) return drawn;
  append_layer_text("T1");
  VideoState& v = machine.video;
  const Crtc& c = machine.crtc;
  const uint16_t* pal = v.host_palette + 256;
  const uint16_t pal0 = pal[0];
  const uint16_t m = f.out->blend_mask;
  const bool ah = machine.vc.reg[4] & kAh;
  const uint32_t x = c.reg[10], y = c.reg[11];
  const uint32_t fine = x & 7;
  const uint32_t b0 = x >> 3;
  // The groups start left of the picture by the fine scroll; none runs past the buffer.
  uint32_t count = static_cast<uint32_t>(f.width + 8) / 8;
  uint32_t room = (kFrameWidth - kPictureOrigin + fine) / 8;
  if (count > room) count = room;
  const uint8_t* vram = machine.ram + kTextVramBase;

  for (int32_t i = 0; i < f.lines; ++i) {
    if (!v.redraw[i]) continue;
    uint16_t* row = picture_row(*f.out, i);
    if (!(f.r2[f.raster_of(i)] & kTextOn)) {
      if (!drawn) std::memset(row, 0, static_cast<size_t>(f.width) * 2);
      continue;
    }
    uint32_t s = (y + static_cast<uint32_t>(i)) & 0x3FF;
    if (drawn && !v.text_content[s] && !ah) continue;
    const uint8_t* p0 = vram + s * kLineBytes;
    const uint8_t* p1 = p0 + kTextPlaneSize;
    const uint8_t* p2 = p1 + kTextPlaneSize;
    const uint8_t* p3 = p2 + kTextPlaneSize;
    uint16_t* d = row - fine;
    bool content = false;
    for (uint32_t j = 0; j < count; ++j, d += 8) {
      uint32_t b = (b0 + j) & (kLineBytes - 1);
      uint32_t a0 = p0[b], a1 = p1[b], a2 = p2[b], a3 = p3[b];
      if ((a0 | a1 | a2 | a3) == 0) {
        if (!drawn) {
          for (int k = 0; k < 8; ++k) d[k] = pal0;
        } else if (ah) {
          for (int k = 0; k < 8; ++k) d[k] = blend(pal0, d[k], m);
        }
        continue;
      }
      content = true;
      uint64_t colours = kSpread[a0] | kSpread[a1] << 1 | kSpread[a2] << 2 | kSpread[a3] << 3;
      if (!drawn) {
        for (int k = 0; k < 8; ++k) d[k] = pal[(colours >> (8 * k)) & 15];
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        uint32_t code = (colours >> (8 * k)) & 15;
        if (code != 0) {
          uint16_t h = pal[code];
          if (h != 0) d[k] = h;
        } else if (ah) {
          d[k] = blend(pal0, d[k], m);
        }
      }
    }
    v.text_content[s] = content ? 1 : 0;
  }
  return true;
}

}  // namespace koru
