// The built-in sound library: the OPM and ADPCM in emulated time, DMA channel 3's
// transfers, the PCM8 voices, the mix and the output.

#include "sound/x68sound.h"

#include <algorithm>
#include <cstring>

#include "cpu/memory.h"
#include "io/io_dma.h"
#include "io/io_midi.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

SoundLibrary& lib() { return machine.sound; }

// DMA channel 3 registers as the library sees them.
constexpr uint32_t kDma3 = 0xC0;
// CER codes.
constexpr uint8_t kCerConfiguration = 0x01, kCerTiming = 0x02, kCerBusError = 0x09, kCerCount = 0x0D, kCerAbort = 0x11;

uint8_t& dreg(uint32_t offset) { return machine.dma.reg[kDma3 + (offset & 0x3F)]; }
uint32_t dget16(uint32_t o) { return static_cast<uint32_t>(dreg(o) << 8 | dreg(o + 1)); }
uint32_t dget32(uint32_t o) { return dget16(o) << 16 | dget16(o + 2); }
void dput16(uint32_t o, uint32_t v) {
  dreg(o) = static_cast<uint8_t>(v >> 8);
  dreg(o + 1) = static_cast<uint8_t>(v);
}
void dput32(uint32_t o, uint32_t v) {
  dput16(o, v >> 16);
  dput16(o + 2, v);
}

// Memory as the DMA controller and the PCM8 voices read it: RAM straight from its image,
// anything else through the bus without faulting. False on a bus error.
bool read_byte(uint32_t address, uint8_t& out) {
  address &= 0xFFFFFF;
  if (address < machine.ram_size) {
    out = machine.ram[address];
    return true;
  }
  ProbeResult r = probe_read8(address);
  out = static_cast<uint8_t>(r.value);
  return r.error == 0;
}
bool read_long(uint32_t address, uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!read_byte(address + i, b)) return false;
    out = out << 8 | b;
  }
  return true;
}
bool read_word(uint32_t address, uint32_t& out) {
  uint8_t hi, lo;
  if (!read_byte(address, hi) || !read_byte(address + 1, lo)) return false;
  out = static_cast<uint32_t>(hi << 8 | lo);
  return true;
}

// ---- emulated time ----

uint64_t current_cycles() { return machine.queue.cycles_lifetime + executed_cycles(machine.queue); }

uint32_t cycle_base() { return machine.queue.cycle_base ? machine.queue.cycle_base : 181818; }

void advance_clock() {
  SoundLibrary& s = lib();
  uint64_t c = current_cycles();
  s.clock_remainder += (c - s.clock_cycles) * kOpmSamplesPerFrame;
  s.clock_cycles = c;
  s.now += s.clock_remainder / cycle_base();
  s.clock_remainder %= cycle_base();
}

// CPU cycles from now until the synthesis clock reaches `sample` (at least 1).
int64_t cycles_until(uint64_t sample) {
  SoundLibrary& s = lib();
  if (sample <= s.now) return 1;
  uint64_t need = (sample - s.now) * cycle_base() - s.clock_remainder;
  return static_cast<int64_t>(std::max<uint64_t>(1, (need + kOpmSamplesPerFrame - 1) / kOpmSamplesPerFrame));
}

// ---- ADPCM ----

// Synthesis samples per ADPCM sample: 8 MHz / 1024, / 768, / 512 (62.5 kHz / 8, 6, 4);
// twice as many with the chip on 4 MHz. Rate select 3 runs as 2.
uint32_t adpcm_period() {
  static constexpr uint32_t kPeriod[4] = {8, 6, 4, 4};
  const Msm6258& a = lib().adpcm;
  return kPeriod[kPortCAdpcmRate.of(a.port_c)] << (a.clock_half ? 1 : 0);
}

bool dma_active() { return (dreg(kDmaCsr) & kCsrAct) && !(dreg(kDmaCcr) & kCcrHlt); }

// The sample at which the chip asks for its next byte: when the low nibble of a byte is
// due and the latch does not yet hold that byte.
uint64_t request_time() {
  const Msm6258& a = lib().adpcm;
  const SoundLibrary& s = lib();
  if (a.parity == 0) return s.adpcm_fresh ? a.next_nibble + 2 * adpcm_period() : a.next_nibble;
  return a.next_nibble + adpcm_period();
}

bool request_pending() { return lib().adpcm.playing && dma_active(); }

void schedule_request() { schedule(kSlotAdpcm, request_pending() ? cycles_until(request_time()) : 0); }

void dma_error(uint8_t code) {
  dreg(kDmaCsr) = kCsrErr;
  dreg(kDmaCer) = code;
  dreg(kDmaCcr) &= static_cast<uint8_t>(~kCcrStr);
  if (dreg(kDmaCcr) & kCcrInt) dmac_raise_interrupt(dreg(kDmaEiv));
}

// Loads MAR and MTC from the chain's next entry; false at the chain's end.
bool load_chain_entry() {
  const uint32_t chain = kOcrChain.of(dreg(kDmaOcr));
  uint32_t bar = dget32(kDmaBar), address = 0, count = 0;
  if (chain == 2) {
    uint32_t left = dget16(kDmaBtc);
    if (left == 0) return false;
    if (!read_long(bar, address) || !read_word(bar + 4, count)) {
      dma_error(kCerBusError);
      return false;
    }
    dput16(kDmaBtc, left - 1);
    dput32(kDmaBar, bar + 6);
  } else if (chain == 3) {
    if (bar == 0) return false;
    uint32_t link = 0;
    if (!read_long(bar, address) || !read_word(bar + 4, count) || !read_long(bar + 6, link)) {
      dma_error(kCerBusError);
      return false;
    }
    dput32(kDmaBar, link);
  } else {
    return false;
  }
  dput32(kDmaMar, address);
  dput16(kDmaMtc, count);
  return true;
}

void dma_complete() {
  dreg(kDmaCsr) = static_cast<uint8_t>((dreg(kDmaCsr) & ~kCsrAct) | kCsrCoc | kCsrBtc | kCsrNdt);
  dreg(kDmaCcr) &= static_cast<uint8_t>(~kCcrStr);
  if (dreg(kDmaCcr) & kCcrInt) dmac_raise_interrupt(dreg(kDmaNiv));
}

// One byte from DMA channel 3 into the ADPCM's latch, and what follows the block's end:
// the chain's next entry, the continue mode's reload from BAR and BTC, or completion.
void dma_transfer() {
  uint32_t mar = dget32(kDmaMar);
  uint8_t byte;
  if (!read_byte(mar, byte)) {
    dma_error(kCerBusError);
    return;
  }
  SoundLibrary& s = lib();
  s.adpcm.latch = byte;
  s.adpcm_fresh = 1;
  static constexpr int32_t kStep[4] = {0, 1, -1, 0};
  dput32(kDmaMar, mar + kStep[(dreg(kDmaScr) >> 2) & 3]);
  uint32_t mtc = dget16(kDmaMtc) - 1;
  dput16(kDmaMtc, mtc);
  if (mtc != 0) return;
  const uint32_t chain = kOcrChain.of(dreg(kDmaOcr));
  if (chain != 0) {
    if (load_chain_entry() && dget16(kDmaMtc) != 0) return;
    if (dreg(kDmaCsr) & kCsrErr) return;
  } else if (dreg(kDmaCcr) & kCcrCnt) {
    // Continue mode: the next block was set up in BAR and BTC while this one ran.
    dput32(kDmaMar, dget32(kDmaBar));
    dput16(kDmaMtc, dget16(kDmaBtc));
    dreg(kDmaCcr) &= static_cast<uint8_t>(~kCcrCnt);
    dreg(kDmaCsr) |= kCsrBtc;
    if (dreg(kDmaCcr) & kCcrInt) dmac_raise_interrupt(dreg(kDmaNiv));
    if (dget16(kDmaMtc) != 0) return;
  }
  dma_complete();
}

void dma_start() {
  uint8_t& csr = dreg(kDmaCsr);
  // The register write left COC set; an unacknowledged BTC, NDT or ERR, or a running
  // channel, is an operation timing error.
  if ((csr & kCsrAct) || (csr & (kCsrBtc | kCsrNdt | kCsrErr))) {
    dma_error(kCerTiming);
    return;
  }
  const uint32_t chain = kOcrChain.of(dreg(kDmaOcr));
  if (chain == 1) {
    dma_error(kCerConfiguration);
    return;
  }
  if (chain != 0 && !load_chain_entry()) {
    if (!(csr & kCsrErr)) dma_error(kCerCount);
    return;
  }
  if (dget16(kDmaMtc) == 0) {
    dma_error(kCerCount);
    return;
  }
  csr = kCsrAct;
}

void dma_abort() {
  if (!(dreg(kDmaCsr) & kCsrAct)) return;
  dma_error(kCerAbort);
}

// ---- ADPCM decoding ----

// The step sizes' differences for every nibble, worked out once: diff = step x (2 x
// magnitude + 1) / 8, the sign bit negating it; and the step index each nibble leads to.
struct AdpcmTables {
  int16_t diff[49][16];
  uint8_t next[49][16];
};

constexpr AdpcmTables make_adpcm_tables() {
  constexpr int16_t kStep[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                                 55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                                 190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                                 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  constexpr int8_t kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  AdpcmTables t{};
  for (int i = 0; i < 49; ++i) {
    for (int n = 0; n < 16; ++n) {
      int d = kStep[i] * (2 * (n & 7) + 1) / 8;
      t.diff[i][n] = static_cast<int16_t>(n & 8 ? -d : d);
      t.next[i][n] = static_cast<uint8_t>(std::clamp(i + kAdjust[n & 7], 0, 48));
    }
  }
  return t;
}

constexpr AdpcmTables kAdpcm = make_adpcm_tables();

inline int32_t adpcm_decode(int32_t& value, int32_t& step_index, uint32_t nibble) {
  value = std::clamp(value + kAdpcm.diff[step_index][nibble & 15], -2048, 2047);
  step_index = kAdpcm.next[step_index][nibble & 15];
  return value;
}

// ---- PCM8 voices ----

constexpr uint32_t kPcm8Period[5] = {16, 12, 8, 6, 4};

bool voice_next_block(Pcm8Voice& v) {
  if (v.chain == 1) {
    if (v.entries == 0) return false;
    uint32_t address, count;
    if (!read_long(v.table, address) || !read_word(v.table + 4, count)) return false;
    v.table += 6;
    --v.entries;
    v.address = address;
    v.remaining = count;
    return true;
  }
  if (v.chain == 2) {
    if (v.table == 0) return false;
    uint32_t address, count, link;
    if (!read_long(v.table, address) || !read_word(v.table + 4, count) || !read_long(v.table + 6, link)) return false;
    v.table = link;
    v.address = address;
    v.remaining = count;
    return true;
  }
  return false;
}

bool voice_byte_slow(Pcm8Voice& v, uint8_t& out) {
  // Empty blocks are skipped; a chain of only empty blocks ends (each entry is read once).
  for (int guard = 0; v.remaining == 0; ++guard) {
    if (guard > 65536 || !voice_next_block(v)) return false;
  }
  if (!read_byte(v.address, out)) return false;
  ++v.address;
  --v.remaining;
  return true;
}

// The voice's next byte; false at the end of its sample. Within a block in RAM, straight
// from the RAM image.
inline bool voice_byte(Pcm8Voice& v, uint8_t& out) {
  const uint32_t address = v.address & 0xFFFFFF;
  if (v.remaining == 0 || address >= machine.ram_size) return voice_byte_slow(v, out);
  out = machine.ram[address];
  ++v.address;
  --v.remaining;
  return true;
}

void voice_step(Pcm8Voice& v) {
  uint8_t b0, b1;
  switch (v.format) {
    case 0:
      if (v.parity == 0) {
        if (!voice_byte(v, v.byte)) {
          v.active = 0;
          v.output = 0;
          return;
        }
        adpcm_decode(v.value, v.step_index, v.byte & 15);
      } else {
        adpcm_decode(v.value, v.step_index, v.byte >> 4);
      }
      v.parity ^= 1;
      v.output = v.value * 4;
      return;
    case 1:
      if (!voice_byte(v, b0) || !voice_byte(v, b1)) break;
      v.output = static_cast<int16_t>(b0 << 8 | b1) / 4;
      return;
    default:
      if (!voice_byte(v, b0)) break;
      v.output = static_cast<int8_t>(b0) * 64;
      return;
  }
  v.active = 0;
  v.output = 0;
}

// Volume 0-15 in steps of 2 dB around 8, the sample's own level (x 256).
int32_t voice_gain(uint32_t volume) {
  static constexpr int32_t kGain[16] = {40, 51, 64, 81, 102, 128, 161, 203, 256, 322, 406, 511, 643, 810, 1020, 1284};
  return kGain[volume & 15];
}

// ---- mixing ----

void render_chunk(int n) {
  SoundLibrary& s = lib();
  int32_t* mix = s.mix;
  std::memset(mix, 0, sizeof(int32_t) * 2 * n);
  if (!ym2151_silent(s.opm)) ym2151_render(s.opm, mix, n);

  // FMREV is read as it stands.
  s.pcm_gain = static_cast<int32_t>(std::clamp(machine.options.fm_reverb, 0.0, 8.0) * 256.0);
  Msm6258& a = s.adpcm;
  const int32_t gain = s.pcm_gain;
  if (a.playing || a.value != 0) {
    const uint32_t period = adpcm_period();
    const bool left = !kPortCLeftOff.in(a.port_c), right = !kPortCRightOff.in(a.port_c);
    for (int i = 0; i < n; ++i) {
      if (a.playing && s.rendered + i >= a.next_nibble) {
        uint32_t nibble = a.parity ? a.latch >> 4 : a.latch & 15;
        if (a.parity == 0) s.adpcm_fresh = 0;
        a.parity ^= 1;
        adpcm_decode(a.value, a.step_index, nibble);
        a.next_nibble += period;
      }
      int32_t v = (a.value * 4 * gain) >> 8;
      if (left) mix[2 * i] += v;
      if (right) mix[2 * i + 1] += v;
    }
  }

  for (Pcm8Voice& v : s.pcm8) {
    if (!v.active) continue;
    const uint32_t period = v.format == 0 ? kPcm8Period[std::min<uint32_t>(v.rate, 4)] : 4;
    const int32_t g = (voice_gain(v.volume) * gain) >> 8;
    // A voice's sample holds for `period` synthesis samples: add it run by run.
    for (int i = 0; i < n && v.active;) {
      if (v.countdown == 0 || v.countdown > period) {
        v.countdown = period;
        voice_step(v);
      }
      const int run = std::min<int>(n - i, static_cast<int>(v.countdown));
      const int32_t out = (v.output * g) >> 8;
      const int32_t l = v.pan & 1 ? out : 0, r = v.pan & 2 ? out : 0;
      for (int k = i; k < i + run; ++k) {
        mix[2 * k] += l;
        mix[2 * k + 1] += r;
      }
      v.countdown -= static_cast<uint32_t>(run);
      i += run;
    }
  }

  if (s.fm_volume != 256) {
    for (int i = 0; i < 2 * n; ++i) mix[i] = static_cast<int32_t>((int64_t{mix[i]} * s.fm_volume) >> 8);
  }
  s.rendered += static_cast<uint64_t>(n);
  int frames = resampler_run(s.resampler, mix, n, s.out);
  // The MIDI output's own synthesiser (when no MIDI port is attached) joins the mix.
  if (frames > 0) midi_mix_audio(s.out, static_cast<size_t>(frames), s.out_rate);
  if (frames > 0 && has_host()) host_sound().audio_frames(s.out, static_cast<size_t>(frames), s.out_rate);
}

void render_to(uint64_t target) {
  SoundLibrary& s = lib();
  while (s.rendered < target) {
    uint64_t n = std::min<uint64_t>(target - s.rendered, kSoundChunk);
    render_chunk(static_cast<int>(n));
  }
}

// Renders up to now, serving the ADPCM's DMA requests that fall due on the way at their
// own sample.
void catch_up() {
  SoundLibrary& s = lib();
  advance_clock();
  while (request_pending()) {
    uint64_t t = request_time();
    if (t > s.now) break;
    render_to(t);
    dma_transfer();
  }
  render_to(s.now);
}

Pcm8Voice* voice(uint32_t channel) { return channel < kPcm8Voices ? &lib().pcm8[channel] : nullptr; }

// The mode word: volume in bits 16-23, rate or format in bits 8-15 (0-4 ADPCM rates, 5
// 16-bit PCM, 6 8-bit PCM), outputs in bits 0-7; a field of 0xFF keeps its value.
void apply_mode(Pcm8Voice& v, uint32_t mode) {
  uint32_t volume = (mode >> 16) & 0xFF, rate = (mode >> 8) & 0xFF, pan = mode & 0xFF;
  if (volume != 0xFF) v.volume = static_cast<uint8_t>(std::min<uint32_t>(volume, 15));
  if (rate != 0xFF) {
    if (rate == 5 || rate == 6) {
      v.format = static_cast<uint8_t>(rate - 4);
      v.rate = 4;
    } else {
      v.format = 0;
      v.rate = static_cast<uint8_t>(std::min<uint32_t>(rate, 4));
    }
  }
  if (pan != 0xFF) v.pan = static_cast<uint8_t>(pan & 3);
}

void voice_begin(Pcm8Voice& v) {
  v.active = 1;
  v.parity = 0;
  v.value = 0;
  v.step_index = 0;
  v.countdown = 0;  // the first sample is taken at once
  v.output = 0;
}

}  // namespace

int32_t msm6258_decode(int32_t& value, int32_t& step_index, uint32_t nibble) {
  return adpcm_decode(value, step_index, nibble);
}

int32_t x68sound_start(uint32_t out_rate) {
  SoundLibrary& s = lib();
  std::memset(&s, 0, sizeof s);
  s.started = 1;
  s.out_rate = out_rate;
  ym2151_reset(s.opm);
  resampler_init(s.resampler, out_rate);
  s.fm_volume = std::clamp(machine.options.fmvol, 0, 256);
  s.clock_cycles = current_cycles();
  return 0;
}

void x68sound_stop() {
  if (!lib().started) return;
  x68sound_sync();
  schedule(kSlotAdpcm, 0);
  lib().started = 0;
}

bool x68sound_started() { return lib().started != 0; }

void x68sound_total_volume(int32_t volume) {
  x68sound_sync();
  lib().fm_volume = std::clamp(volume, 0, 256);
}

void x68sound_sync() {
  if (!lib().started) return;
  catch_up();
  schedule_request();
}

uint8_t x68sound_opm_peek() {
  if (!lib().started) return 0;
  advance_clock();
  return lib().now < lib().busy_until ? 0x80 : 0;
}

void x68sound_opm_reg(uint8_t reg) { lib().opm_address = reg; }

void x68sound_opm_poke(uint8_t value) {
  SoundLibrary& s = lib();
  if (!s.started) return;
  catch_up();
  ym2151_write(s.opm, s.opm_address, value);
  // The chip takes 64 of its clocks over a data write: one sample, counted from the next
  // sample boundary.
  s.busy_until = s.now + 2;
  if (s.opm_address == 0x1B) {
    s.adpcm.clock_half = value >> 7;  // CT2 halves the ADPCM's clock
    schedule_request();
  }
}

void x68sound_opm_csm() {
  SoundLibrary& s = lib();
  if (!s.started) return;
  catch_up();
  ym2151_csm_key_on(s.opm);
}

uint8_t x68sound_adpcm_peek() {
  if (!lib().started) return 0xC0;
  x68sound_sync();
  return lib().adpcm.playing ? 0x40 : 0xC0;
}

void x68sound_adpcm_poke(uint8_t value) {
  SoundLibrary& s = lib();
  if (!s.started) return;
  catch_up();
  Msm6258& a = s.adpcm;
  if (value & 1) {
    a.playing = 0;
    a.value = 0;
  } else if ((value & 2) && !a.playing) {
    a.playing = 1;
    a.value = 0;
    a.step_index = 0;
    a.parity = 0;
    s.adpcm_fresh = 0;
    a.next_nibble = s.now;
  }
  x68sound_sync();
}

void x68sound_ppi_poke(uint8_t port_c) {
  if (!lib().started) return;
  catch_up();
  lib().adpcm.port_c = port_c;
  schedule_request();
}

void x68sound_ppi_ctrl(uint8_t value) {
  if (!lib().started || (value & 0x80)) return;
  catch_up();
  uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
  uint8_t& c = lib().adpcm.port_c;
  c = static_cast<uint8_t>(value & 1 ? c | bit : c & ~bit);
  schedule_request();
}

uint8_t x68sound_dma_peek(uint32_t offset) {
  x68sound_sync();
  return dreg(offset);
}

void x68sound_dma_poke(uint32_t offset, uint8_t value) {
  if (!lib().started) return;
  catch_up();
  if ((offset & 0x3F) == kDmaCcr) {
    if (value & kCcrSab) {
      dma_abort();
    } else if (value & kCcrStr) {
      dma_start();
    }
  }
  schedule_request();
}

void x68sound_adpcm_request() { x68sound_sync(); }

int32_t x68sound_pcm8_out(uint32_t channel, uint32_t address, uint32_t mode, uint32_t length) {
  Pcm8Voice* v = voice(channel);
  if (!v) return -1;
  x68sound_sync();
  apply_mode(*v, mode);
  if (length == 0) {
    v->active = 0;
    v->output = 0;
    return 0;
  }
  voice_begin(*v);
  v->chain = 0;
  v->address = address;
  v->remaining = length & 0xFFFFFF;
  return 0;
}

int32_t x68sound_pcm8_aot(uint32_t channel, uint32_t table, uint32_t mode, uint32_t count) {
  Pcm8Voice* v = voice(channel);
  if (!v) return -1;
  x68sound_sync();
  apply_mode(*v, mode);
  voice_begin(*v);
  v->chain = 1;
  v->table = table;
  v->entries = count & 0xFFFF;
  v->remaining = 0;
  return 0;
}

int32_t x68sound_pcm8_lot(uint32_t channel, uint32_t table, uint32_t mode) {
  Pcm8Voice* v = voice(channel);
  if (!v) return -1;
  x68sound_sync();
  apply_mode(*v, mode);
  voice_begin(*v);
  v->chain = 2;
  v->table = table;
  v->remaining = 0;
  return 0;
}

int32_t x68sound_pcm8_set_mode(uint32_t channel, uint32_t mode) {
  Pcm8Voice* v = voice(channel);
  if (!v) return -1;
  x68sound_sync();
  apply_mode(*v, mode);
  return 0;
}

int32_t x68sound_pcm8_get_rest(uint32_t channel) {
  Pcm8Voice* v = voice(channel);
  if (!v) return -1;
  x68sound_sync();
  return v->active ? static_cast<int32_t>(v->remaining) : 0;
}

int32_t x68sound_pcm8_get_mode(uint32_t channel) {
  Pcm8Voice* v = voice(channel);
  if (!v) return -1;
  uint32_t rate = v->format == 0 ? v->rate : v->format + 4u;
  return static_cast<int32_t>(uint32_t{v->volume} << 16 | rate << 8 | v->pan);
}

void x68sound_pcm8_abort() {
  x68sound_sync();
  for (Pcm8Voice& v : lib().pcm8) {
    v.active = 0;
    v.output = 0;
  }
}

void install_sound_library() {
  install_slot_action(SlotAction::kAdpcm, [](uint32_t) { x68sound_adpcm_request(); });
  set_midi_output_sync([] {
    if (x68sound_started()) x68sound_sync();
  });
}

}  // namespace koru
