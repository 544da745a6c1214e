// Starting, stopping and resetting the built-in sound library with the settings; the PCM8
// and ADPCM calls it serves.

#include "sound/sound_bridge.h"

#include "cpu/em_trap.h"
#include "io/io_ppi.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "sound/x68sound.h"

namespace koru {
namespace {

uint32_t& d(int n) { return machine.cpu.regs[n]; }
uint32_t& a(int n) { return machine.cpu.regs[8 + n]; }

// TRAP #2: the PCM8 driver's function groups 0 (out), 1 (array chain), 2 (link array
// chain), 7 (set mode), 8 (remaining bytes) and 9 (mode); channel in D0 bits 0-3.
bool pcm8_call() {
  const uint32_t group = (d(0) >> 4) & 0xFF;
  const uint32_t c = d(0) & 0xF;
  int32_t result;
  switch (group) {
    case 0: result = x68sound_pcm8_out(c, a(1), d(1), d(2)); break;
    case 1: result = x68sound_pcm8_aot(c, a(1), d(1), d(2)); break;
    case 2: result = x68sound_pcm8_lot(c, a(1), d(1)); break;
    case 7: result = x68sound_pcm8_set_mode(c, d(1)); break;
    case 8: result = x68sound_pcm8_get_rest(c); break;
    case 9: result = x68sound_pcm8_get_mode(c); break;
    default: return false;
  }
  d(0) = static_cast<uint32_t>(result);
  return true;
}

// The ROM's ADPCM calls play on voice 0. Their mode word has the rate in bits 8-15 and
// the outputs in bits 0-7 (1 left, 2 right, 3 both); the voice plays at its own level.
uint32_t iocs_mode(uint32_t d1) { return 8u << 16 | (d1 & 0xFFFF); }

void iocs_adpcm_out() { d(0) = static_cast<uint32_t>(x68sound_pcm8_out(0, a(1), iocs_mode(d(1)), d(2))); }
void iocs_adpcm_aot() { d(0) = static_cast<uint32_t>(x68sound_pcm8_aot(0, a(1), iocs_mode(d(1)), d(2))); }
void iocs_adpcm_lot() { d(0) = static_cast<uint32_t>(x68sound_pcm8_lot(0, a(1), iocs_mode(d(1)))); }
// ADPCMSNS: 0 idle, 2 playing.
void iocs_adpcm_sense() { d(0) = x68sound_pcm8_get_rest(0) > 0 ? 2 : 0; }
// ADPCMMOD runs in the ROM as well; its stop (D1 = 0) also ends voice 0.
void iocs_adpcm_mode() {
  if ((d(1) & 0xFF) == 0) x68sound_pcm8_out(0, 0, 0xFFFFFF, 0);
}

bool calls_registered = false;

}  // namespace

bool sound_library_start() {
  const Options& o = machine.options;
  x68sound_start(o.fmsample ? 44100 : 22050);
  x68sound_ppi_poke(ppi_port_c());
  // A switch to the library while a program plays: the voices continue from the image
  // (key-ons and the timers excepted).
  for (uint32_t r = 0x01; r < 0x100; ++r) {
    if (r == 0x08 || (r >= 0x10 && r <= 0x14)) continue;
    x68sound_opm_reg(static_cast<uint8_t>(r));
    x68sound_opm_poke(machine.opm.reg[r]);
  }
  return true;
}

bool sound_library_matches_settings() {
  return machine.sound.started && machine.sound.out_rate == (machine.options.fmsample ? 44100u : 22050u);
}

void sound_library_stop() {
  for (uint32_t c = 0; c < kPcm8Voices; ++c) x68sound_pcm8_out(c, 0, 0, 0);
  x68sound_pcm8_abort();
  x68sound_stop();
}

void sound_library_reset() {
  x68sound_sync();
  ym2151_reset(machine.sound.opm);
  x68sound_adpcm_poke(1);
  x68sound_pcm8_abort();
}

void sound_library_install_calls() {
  if (!calls_registered) {
    register_iocs_service(0x60, iocs_adpcm_out);
    register_iocs_service(0x62, iocs_adpcm_aot);
    register_iocs_service(0x64, iocs_adpcm_lot);
    register_iocs_service(0x66, iocs_adpcm_sense);
    register_iocs_prehook(0x67, iocs_adpcm_mode);
    calls_registered = true;
  }
  bool on = apply_adpcm_hooks(runs_sound_library(machine.opm));
  set_trap2_bridge(on ? pcm8_call : nullptr);
}

void opn_probe() {
  if (has_host())
    host_dialogs().message_box("PC9801系カードが検出出来ません。", "カードチェック", MessageIcon::kInformation);
}

}  // namespace koru
