// The OPL back-ends: OPM voices translated into OPL register writes, AdPlug's software
// OPL3 run in emulated time.

#include "sound/opl_backend.h"

#include <adplug/nemuopl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/startup_log.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

bool g_own_sequence = false;  // opl_start or opl_stop is writing its sequence
bool g_csm_writes = false;    // a CSM key-on is writing: what the chip holds already is left out

Opm& opm() { return machine.opm; }

// Created by opl_start and released by opl_stop; while it is null, render_to_now does nothing and
// opl_write skips the chip but still updates the shadow.
std::unique_ptr<CNemuopl> g_chip;  // the software OPL3 behind the ports
OplObserver g_observer = nullptr;

// Per OPM channel: its two OPL channels and the register offsets of its four operators.
constexpr uint16_t kOplChannel[8][2] = {{0x000, 0x003}, {0x001, 0x004}, {0x002, 0x005}, {0x100, 0x103},
                                        {0x101, 0x104}, {0x102, 0x105}, {0x006, 0x008}, {0x106, 0x108}};
// Entries 0-1 belong to the first channel of the matching kOplChannel row and entries 2-3 to the
// second, so both tables must change together. Bit 8 selects the second register bank.
constexpr uint16_t kOplOperator[8][4] = {
    {0x00, 0x03, 0x08, 0x0B},     {0x01, 0x04, 0x09, 0x0C},     {0x02, 0x05, 0x0A, 0x0D}, {0x100, 0x103, 0x108, 0x10B},
    {0x101, 0x104, 0x109, 0x10C}, {0x102, 0x105, 0x10A, 0x10D}, {0x10, 0x13, 0x12, 0x15}, {0x110, 0x113, 0x112, 0x115}};

// The layouts: OPM slot (M1 0, M2 8, C1 16, C2 24) of each OPL operator, which operators
// sound, the connection bits of the two OPL channels and whether their feedback passes.
struct Layout {
  uint8_t slot[4];
  uint8_t used;  // bit i: OPL operator i
  uint8_t cnt_a, cnt_b;
  // Masks ANDed with the feedback bits: 0xFF passes them, 0 clears them.
  uint8_t fb_a, fb_b;
};
// Layouts 0-7 drive two separate two-operator channels, 8-12 one four-operator channel. A slot may
// appear twice: layout 5 uses M1 as modulator for both C1 and C2.
constexpr Layout kLayout[13] = {
    {{8, 24, 8, 24}, 0x3, 0, 0, 0, 0},    {{8, 24, 8, 24}, 0x3, 0, 0, 0, 0},    {{0, 24, 8, 24}, 0xF, 0, 0, 0xFF, 0},
    {{16, 24, 8, 24}, 0xF, 0, 0, 0, 0},   {{0, 16, 8, 24}, 0xF, 0, 0, 0xFF, 0}, {{0, 16, 0, 24}, 0xF, 0, 0, 0xFF, 0xFF},
    {{0, 16, 8, 24}, 0xF, 0, 1, 0xFF, 0}, {{0, 16, 8, 24}, 0xF, 1, 1, 0xFF, 0}, {{0, 16, 8, 24}, 0xF, 0, 0, 0xFF, 0},
    {{0, 0, 8, 24}, 0xE, 0, 0, 0, 0},     {{0, 16, 8, 24}, 0xE, 0, 0, 0, 0},    {{0, 0, 16, 24}, 0xE, 0, 0, 0, 0},
    {{0, 16, 8, 24}, 0xF, 0, 1, 0xFF, 0},
};
// Indexed by the OPM connection. Clearing bit 3 turns a four-operator layout into its two-operator
// substitute, for example 8 into 0 and 12 into 4.
constexpr int32_t kBaseLayout[8] = {8, 9, 10, 11, 12, 5, 6, 7};

struct FrequencyRow {
  int32_t base, add, slope;
};
// Indexed by the low four bits of the key code. The last three rows add 4096, one block, so their
// base can be about half as large. Base plus slope stays below 1024 and so never carries into the
// block bits.
constexpr FrequencyRow kOplRows[16] = {{408, 0, 24}, {432, 0, 26},    {458, 0, 27},    {472, 0, 14},
                                       {485, 0, 29}, {514, 0, 30},    {544, 0, 33},    {561, 0, 17},
                                       {577, 0, 34}, {611, 0, 36},    {647, 0, 39},    {666, 0, 20},
                                       {686, 0, 40}, {363, 4096, 22}, {385, 4096, 23}, {397, 4096, 11}};

// Block (bits 10-12) and frequency number (bits 0-9) of OPM channel c's note.
uint32_t opl_frequency(int c) {
  const uint8_t* r = opm().reg;
  int32_t k = r[0x28 + c], q = r[0x30 + c];
  int32_t v = (k * 256 + q) & 0x7FFC;
  const FrequencyRow& row = kOplRows[k & 0xF];
  int32_t a = (v & 0x7000) + row.add;
  // Key code 0x4A with fraction 0 uses row 10: 647 plus 0x4000 >> 2 gives 0x1287, block 4 and
  // number 0x287. The cap keeps the block at 7 when a row adds one to octave 7.
  return static_cast<uint32_t>(row.base + row.slope * (v & 0xFF) / 256 + (std::min(a, 0x7000) >> 2));
}

// Both OPL channels get the same note. A key-off rewrites the pitch too, so the release goes on at
// the right frequency.
void write_frequency(int c, bool key) {
  uint32_t f = opl_frequency(c);
  for (uint16_t ch : kOplChannel[c]) {
    opl_write(0xA0 + ch, static_cast<uint8_t>(f));
    opl_write(0xB0 + ch, static_cast<uint8_t>((f >> 8) + (key ? 0x20 : 0)));
  }
}

bool operator_sounds(int c, int i) {
  const int m = opm().voice_mode[c];
  return ((kLayout[m].used >> i) & 1) && ((opm().keyon_slots[c] >> i) & 1);
}

void write_total_level(int c, int i) {
  const uint8_t* r = opm().reg;
  const int s = kLayout[opm().voice_mode[c]].slot[i];
  uint32_t tl = r[0x60 + s + c] & 0x7F;
  // Levels of 64 and above don't fit the OPL's six bits and become 63, the quietest; an operator
  // that must not sound gets the same value.
  uint32_t t = operator_sounds(c, i) && tl < 64 ? tl : 63;
  opl_write(0x40 + kOplOperator[c][i], static_cast<uint8_t>(0x80 | t));
}

void opl_voice_on(int c) {
  Opm& o = opm();
  const uint8_t* r = o.reg;
  // Four-operator layouts need a channel below 6 and capability 15; otherwise the masks remove bit
  // 3.
  const int m = kBaseLayout[r[0x20 + c] & 7] & (c < 6 ? 15 : 7) & static_cast<int>(o.opl_capability);
  // Must be set before the operator loop, because write_total_level and operator_sounds look the
  // layout up here.
  o.voice_mode[c] = m;
  const Layout& l = kLayout[m];
  // Channels 0-5 pair into four-operator channels through register 0x104.
  uint32_t four = o.opl_shadow[0x104];
  if (c < 6) four = m >= 8 ? four | (1u << c) : four & ~(1u << c);
  opl_write(0x104, static_cast<uint8_t>(four & 0x3F));

  // The shift puts feedback in bits 1-3 and the output enables in bits 4-5, where the OPL expects
  // them.
  const uint32_t x = r[0x20 + c] >> 2;
  opl_write(0xC0 + kOplChannel[c][0], static_cast<uint8_t>((x & 0xE & l.fb_a) | l.cnt_a | (x & 0x30)));
  opl_write(0xC0 + kOplChannel[c][1], static_cast<uint8_t>((x & 0xE & l.fb_b) | l.cnt_b | (x & 0x30)));
  for (int i = 0; i < 4; ++i) {
    const int s = l.slot[i] + c;
    const uint32_t off = kOplOperator[c][i];
    const uint32_t d2r = r[0xC0 + s] & 0x1F;
    // A zero second decay rate sets the sustain bit, so the note holds at its sustain level until
    // key-off.
    opl_write(0x20 + off, static_cast<uint8_t>((r[0x40 + s] & 0xF) | (r[0xA0 + s] & 0x80 ? 0x80 : 0) |
                                               (r[0x80 + s] & 0x80 ? 0x10 : 0) | (d2r == 0 ? 0x20 : 0)));
    write_total_level(c, i);
    const uint32_t ar = r[0x80 + s] & 0x1F;
    // The OPM's five-bit rates lose their lowest bit: attack 31 becomes 15. Attack 0 keeps an
    // unused operator from starting.
    opl_write(0x60 + off,
              static_cast<uint8_t>((operator_sounds(c, i) ? (ar & 0x1E) << 3 : 0) | ((r[0xA0 + s] >> 1) & 0xF)));
    // Without the sustain bit the OPL decays on at its release rate, so the second decay rate
    // takes the release rate's place.
    opl_write(0x80 + off, static_cast<uint8_t>(d2r != 0 ? (r[0xE0 + s] & 0xF0) | ((d2r >> 1) & 0xF) : r[0xE0 + s]));
  }
  // Key-on comes last, so the note starts with its whole voice in place.
  write_frequency(c, true);
}

void opl_init() {
  static constexpr uint16_t kFirst[][2] = {{0x04, 0x60}, {0x08, 0x40}, {0x104, 0}, {0x105, 1}, {0xBD, 0}};
  for (const auto& w : kFirst) opl_write(w[0], static_cast<uint8_t>(w[1]));
  for (uint32_t i = 0; i <= 8; ++i) {
    for (uint32_t reg : {0xB0 + i, 0x1B0 + i, 0xC0 + i, 0x1C0 + i, 0xE0u, 0x1E0u}) opl_write(reg, 0);
  }
  std::memset(opm().opl_shadow, 0, sizeof opm().opl_shadow);
}

void silence() {
  for (int c = 0; c < 8; ++c) write_frequency(c, false);
}

// ---- output in emulated time ----

uint64_t current_cycles() { return machine.queue.cycles_lifetime + executed_cycles(machine.queue); }

// The chip's next n output frames (at most 512), to the host.
void render_frames(int n) {
  Opm& o = opm();
  short buffer[2 * 512];
  g_chip->update(buffer, n);
  o.opl_rendered += static_cast<uint64_t>(n);
  if (has_host()) host_sound().audio_frames(buffer, static_cast<size_t>(n), o.opl_rate);
}

// Output frames run so far: one frame of cycle_base cycles is 1136 / 62500 s.
void render_to_now() {
  Opm& o = opm();
  if (!g_chip) return;
  const uint64_t c = current_cycles();
  const uint64_t per = uint64_t{machine.queue.cycle_base ? machine.queue.cycle_base : 181818} * 62500;
  o.opl_remainder += (c - o.opl_cycles) * kOpmSamplesPerFrame * o.opl_rate;
  o.opl_cycles = c;
  o.opl_now += o.opl_remainder / per;
  o.opl_remainder %= per;
  while (o.opl_rendered < o.opl_now)
    render_frames(static_cast<int>(std::min<uint64_t>(o.opl_now - o.opl_rendered, 512)));
}

// BLASTER's card type (T), when the variable is set: above 3 an OPL3, otherwise an OPL2.
// The variable's other fields name ports of a card the software chip does not need.
int32_t card_type(int32_t fm) {
  int32_t type = fm == 1 ? 6 : 1;
  const char* blaster = std::getenv("BLASTER");
  if (!blaster) {
    append_log("BLASTER変数は設定されていない");
    return type;
  }
  append_log(std::string("BLASTER : ") + blaster);
  for (const char* p = blaster; *p; ++p) {
    if (*p != 'T' && *p != 't') continue;
    char* end = nullptr;
    long t = std::strtol(p + 1, &end, 10);
    // A T without a number ends the scan and keeps the type found so far; otherwise the last T
    // wins.
    if (end == p + 1) break;
    type = static_cast<int32_t>(t);
    p = end - 1;
  }
  return type;
}

}  // namespace

void set_opl_observer(OplObserver observer) { g_observer = observer; }

void opl_write(uint32_t reg, uint8_t value) {
  Opm& o = opm();
  // The program's writes stop while the host is muted; the back-end's own start and stop
  // sequences always reach the chip.
  if ((machine.host_muted && !g_own_sequence) || o.fm_mode == kFmNone) return;
  reg &= 0x1FF;
  // Only the key bits (0xB0-0xB8) act on a write of the value the register holds.
  if (g_csm_writes && (reg & 0xF0) != 0xB0 && o.opl_shadow[reg] == value) return;
  if (!runs_sound_library(o)) {
    render_to_now();
    if (g_chip) {
      g_chip->setchip(reg >> 8);
      g_chip->write(static_cast<int>(reg & 0xFF), value);
    }
    if (g_observer) g_observer(reg, value);
  }
  o.opl_shadow[reg] = value;
}

int32_t opl_start(int32_t fm) {
  Opm& o = opm();
  const int32_t mode = card_type(fm) > 3 ? 1 : 2;
  o.opl_capability = mode == 1 ? 15 : 7;
  o.opl_rate = machine.options.fmsample ? 44100 : 22050;
  g_chip = std::make_unique<CNemuopl>(static_cast<int>(o.opl_rate));
  g_chip->init();
  o.opl_cycles = current_cycles();
  o.opl_remainder = o.opl_now = o.opl_rendered = 0;
  o.fm_mode = mode;  // the ports take writes from here on
  g_own_sequence = true;
  opl_init();
  g_own_sequence = false;
  return mode;
}

void opl_stop() {
  if (!g_chip) return;
  g_own_sequence = true;
  silence();
  opl_init();
  g_own_sequence = false;
  render_to_now();
  g_chip.reset();
}

void opl_restore() {
  Opm& o = opm();
  if (!runs_opl(o)) {
    g_chip.reset();
    return;
  }
  g_chip = std::make_unique<CNemuopl>(static_cast<int>(o.opl_rate));
  g_chip->init();
  for (uint32_t reg = 0; reg < 512; ++reg) {
    g_chip->setchip(static_cast<int>(reg >> 8));
    g_chip->write(static_cast<int>(reg & 0xFF), o.opl_shadow[reg]);
  }
}

// Expects the OPM register image to hold the new value already. Voice registers without a branch
// here are picked up from it at the next opl_voice_on.
void opl_translate(uint32_t r, uint8_t v) {
  Opm& o = opm();
  if (r == 0x08) {
    const int c = v & 7;
    // A value of 0x7A selects channel 2 and all four operators.
    o.keyon_slots[c] = (v >> 3) & 0xF;
    if (o.keyon_slots[c] != 0) {
      opl_voice_on(c);
    } else {
      write_frequency(c, false);
    }
  } else if (r >= 0x28 && r <= 0x2F) {
    const int c = static_cast<int>(r & 7);
    // The shadow's key bit tells whether the note is sounding; if not, the new pitch waits for
    // key-on.
    if (o.opl_shadow[0xB0 + kOplChannel[c][0]] & 0x20) opl_voice_on(c);
  } else if (r >= 0x60 && r <= 0x7F) {
    const int c = static_cast<int>(r & 7);
    const int slot = static_cast<int>((r >> 3) & 3) * 8;
    for (int i = 0; i < 4; ++i) {
      // No early exit, because one OPM slot can feed two OPL operators.
      if (kLayout[o.voice_mode[c]].slot[i] == slot) write_total_level(c, i);
    }
  }
}

namespace {
// Whether any operator of OPM channel c has an attack rate, so that a key-on sounds.
bool can_attack(int c) {
  for (int s = 0; s < 32; s += 8) {
    if (opm().reg[0x80 + s + c] & 0x1F) return true;
  }
  return false;
}
}  // namespace

void opl_csm() {
  Opm& o = opm();
  if (!g_chip || machine.host_muted) return;
  render_to_now();
  // The OPL keys whole channels: those that register 0x08 holds on sound on as they are;
  // every other one sounds all four operators for one output frame, rendered ahead of
  // emulated time (which the next frames make up for), and is keyed off again. The
  // software chip spaces its register writes two output frames apart: a key-on writes
  // only what the chip does not hold already (from the second on, the key bits and
  // little else), and channels whose operators all have AR 0 (silent on the OPM too) are
  // left out, so that the bursts stay short.
  g_csm_writes = true;
  uint32_t keyed = 0;
  for (int c = 0; c < 8; ++c) {
    if (o.keyon_slots[c] != 0 || !can_attack(c)) continue;
    o.keyon_slots[c] = 0xF;
    opl_voice_on(c);
    keyed |= 1u << c;
  }
  if (keyed != 0) {
    render_frames(1);
    for (int c = 0; c < 8; ++c) {
      if (!(keyed >> c & 1)) continue;
      o.keyon_slots[c] = 0;
      write_frequency(c, false);
    }
  }
  g_csm_writes = false;
}

void opl_sync() {
  if (runs_opl(opm())) render_to_now();
}

}  // namespace koru
