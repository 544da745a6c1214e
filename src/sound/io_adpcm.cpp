// The ADPCM's registers, its decoder and the wave it builds for the host's wave output,
// and its DMA and port C hand-overs.

#include "sound/io_adpcm.h"

#include <algorithm>

#include "base/le_bytes.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_dma.h"
#include "io/io_ppi.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "sound/fm_backend.h"
#include "sound/x68sound.h"

namespace koru {
namespace {

constexpr uint32_t kBase = 0xE92000;
constexpr uint32_t kCommand = 0xE92001;
constexpr uint32_t kChannel3 = 3;

bool library() { return runs_sound_library(machine.opm); }

// The wave being played; it belongs to the host's playback until it is stopped.
std::vector<uint8_t> g_wave;

uint8_t& dma3(uint32_t offset) { return machine.dma.reg[(kChannel3 * 0x40 + offset) & 0xFF]; }

void stop_playback() {
  if (has_host()) host_sound().stop_wave();
  g_wave.clear();
  machine.adpcm.play_end_time = 0;
  dma3(kDmaCsr) &= static_cast<uint8_t>(~kCsrAct);
}

// A range of emulated memory the sample may come from: main memory, graphic or text VRAM.
// Copied through the bus, which knows how each memory keeps its bytes.
bool copy_range(uint32_t address, uint32_t n, std::vector<uint8_t>& out) {
  const uint64_t end = uint64_t{address} + n;
  bool ok =
      end <= machine.ram_size || (address > 0xC00000 && end <= 0xD00000) || (address > 0xE00000 && end <= 0xE80000);
  if (!ok) return false;
  for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(probe_read8(address + i).value));
  return true;
}

// The blocks DMA channel 3 is set up to deliver; false when nothing is to be played.
bool collect_sample(std::vector<uint8_t>& data) {
  const uint8_t ocr = static_cast<uint8_t>(dma_reg8(kChannel3, kDmaOcr));
  if (kOcrDeviceToMemory.in(ocr)) return false;
  const uint32_t size = kOcrSize.of(ocr);
  if (size == 1 || size == 2) return false;  // not single bytes
  switch (kOcrChain.of(ocr)) {
    case 0: return copy_range(dma_reg32(kChannel3, kDmaMar), dma_reg16(kChannel3, kDmaMtc), data);
    case 2: {
      const uint32_t bar = dma_reg32(kChannel3, kDmaBar);
      for (uint32_t e = 0, n = dma_reg16(kChannel3, kDmaBtc); e < n; ++e) {
        uint32_t at = bar + 6 * e;
        copy_range(probe_read32(at).value, probe_read16(at + 4).value, data);
      }
      return true;
    }
    case 3: {
      uint32_t entry = dma_reg32(kChannel3, kDmaBar);
      if (entry == 0) return false;
      // The first entry and at most 128 more; a chain that goes on is not played.
      for (int i = 0; i <= 128; ++i) {
        copy_range(probe_read32(entry).value, probe_read16(entry + 4).value, data);
        entry = probe_read32(entry + 6).value;
        if (entry == 0) return true;
      }
      return false;
    }
    default: return false;  // chain mode 1
  }
}

// Rate from PPI port C bits 2-3, halved by the OPM's clock bit (register 0x1B bit 7).
int32_t sample_rate() {
  static constexpr int32_t kRate[4] = {7800, 10400, 15600, 0};
  int32_t r = kRate[kPortCAdpcmRate.of(ppi_port_c())];
  if (machine.opm.reg[0x1B] & 0x80) r /= 2;
  return r;
}

void adpcm_start() {
  std::vector<uint8_t> data;
  if (!collect_sample(data)) return;
  stop_playback();
  const int32_t rate = sample_rate();
  const uint32_t now = has_host() ? host_clock().millis() : 0;
  if (machine.options.wav == 0 || rate <= 0) {
    machine.adpcm.play_end_time = now + 1;
    return;
  }
  adpcm_build_wave(data.data(), static_cast<uint32_t>(data.size()), static_cast<uint32_t>(rate), g_wave);
  const uint32_t out_rate = rate < 11025 ? 11025 : 22050;
  const uint32_t bytes = static_cast<uint32_t>(g_wave.size() - 44);
  // A host that cannot play still lets the transfer complete on time: the program waits
  // for it.
  if (!machine.host_muted && has_host()) host_sound().play_wave(g_wave.data(), g_wave.size());
  machine.adpcm.play_end_time = now + static_cast<uint32_t>(uint64_t{bytes} * 1000 / out_rate) + 7;
  if (machine.adpcm.play_end_time == 0) machine.adpcm.play_end_time = 1;
  dma3(kDmaCsr) = kCsrAct;
  dma3(kDmaCer) = 0;
}

}  // namespace

uint8_t adpcm_decode_nibble(uint32_t n) {
  static constexpr int16_t kStep[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                                        55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                                        190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                                        658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  static constexpr int8_t kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  Adpcm& a = machine.adpcm;
  int32_t diff = kStep[a.step_index] * (2 * static_cast<int32_t>(n & 7) + 1) / 8;
  a.value = n & 8 ? a.value - diff : a.value + diff;
  a.step_index = std::clamp(a.step_index + kAdjust[n & 7], 0, 48);
  a.value = std::clamp(a.value, -4032, 4032);
  a.previous = a.current;
  a.current = static_cast<uint8_t>(((a.value + 4) >> 5) + 128);
  return a.current;
}

void adpcm_build_wave(const uint8_t* data, uint32_t n, uint32_t rate, std::vector<uint8_t>& wave) {
  const uint32_t out_rate = rate < 11025 ? 11025 : 22050;
  const uint64_t count = uint64_t{n} * out_rate / rate;
  const uint32_t d = static_cast<uint32_t>(2 * count + 136);
  const uint32_t room = (d + 4) & ~3u;
  wave.assign(44 + room, 0x80);
  uint8_t* h = wave.data();
  const uint8_t riff[] = {'R', 'I', 'F', 'F'}, format[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  std::copy(riff, riff + 4, h);
  put32(h + 4, d + 36);
  std::copy(format, format + 8, h + 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 1);
  put32(h + 24, out_rate);
  put32(h + 28, out_rate);
  put16(h + 32, 1);
  put16(h + 34, 8);
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  put32(h + 40, d);

  Adpcm& a = machine.adpcm;
  a.value = 0;
  a.step_index = 0;
  a.current = 0x80;
  int32_t phase = 0x8000;
  const int32_t step = static_cast<int32_t>((uint64_t{out_rate} * 65536) / rate) - 65536;
  size_t at = 44 + 8;  // 8 samples of silence first
  // Every write stays inside the buffer, whatever the rounding of the count.
  auto put = [&](uint8_t v) {
    if (at < wave.size()) wave[at++] = v;
  };
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t nibble : {data[i] & 15u, uint32_t{data[i]} >> 4}) {
      adpcm_decode_nibble(nibble);
      put(a.previous);
      phase += step;
      for (int extra = 0; extra < 2 && phase >= 0x10000; ++extra) {
        phase -= 0x10000;
        put(static_cast<uint8_t>((a.previous + a.current) / 2));
      }
    }
  }
  uint8_t s = a.current;
  for (int i = 0; i < 128; ++i) {
    if (s < 0x80) ++s;
    if (s > 0x80) --s;
    put(s);
  }
}

uint32_t adpcm_read8(uint32_t a) {
  if (a != kCommand) return 0;
  if (library()) return x68sound_adpcm_peek();
  return machine.adpcm.play_end_time != 0 ? 0x40 : 0xC0;
}

void adpcm_write8(uint32_t a, uint32_t v) {
  if (a < kBase || a >= kBase + 8) return;
  machine.adpcm.reg[a & 7] = static_cast<uint8_t>(v);
  if (a != kCommand) return;
  if (library()) {
    x68sound_adpcm_poke(static_cast<uint8_t>(v));
  } else if (v & 2) {
    adpcm_start();
  }
}

void poll_adpcm_end() {
  fm_backend().sync();
  if (library()) return;
  Adpcm& a = machine.adpcm;
  if (a.play_end_time == 0 || !has_host()) return;
  if (static_cast<int32_t>(host_clock().millis() - a.play_end_time) <= 0) return;
  stop_playback();
  dma3(kDmaCsr) |= kCsrCoc | kCsrBtc | kCsrNdt;
  if (dma3(kDmaCcr) & kCcrInt) dmac_raise_interrupt(dma3(kDmaNiv));
}

void adpcm_dma_start() {
  if (!library()) adpcm_start();
}

void adpcm_port_c_changed(uint8_t port_c) {
  if (library()) x68sound_ppi_poke(port_c);
}

void install_adpcm() {
  install_io_slot(9, byte_pair_slot<adpcm_read8, adpcm_write8>());
  set_port_c_observer(adpcm_port_c_changed);
  install_dma_channel3({library, x68sound_dma_peek, x68sound_dma_poke, adpcm_dma_start});
}

}  // namespace koru
