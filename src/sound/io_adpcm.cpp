#include "sound/io_adpcm.h"

#include "machine/machine_state.h"
#include "sound/x68sound.h"

namespace koru {
namespace {

constexpr uint32_t kBase = 0xE92000;
constexpr uint32_t kCommand = 0xE92001;

bool library() { return machine.opm.fm_mode == 4; }

}  // namespace

uint32_t adpcm_read8(uint32_t a) {
  if (a != kCommand) return 0;
  if (library()) return x68sound_adpcm_peek();
  return 0xC0;  // idle
}

void adpcm_write8(uint32_t a, uint32_t v) {
  if (a < kBase || a >= kBase + 8) return;
  machine.adpcm.reg[a & 7] = static_cast<uint8_t>(v);
  if (a == kCommand && library()) x68sound_adpcm_poke(static_cast<uint8_t>(v));
}

// No host playback exists for the modes without the library yet.
void poll_adpcm_end() {
  if (library()) x68sound_sync();
}
void adpcm_dma_start() {}

void adpcm_port_c_changed(uint8_t port_c) {
  if (library()) x68sound_ppi_poke(port_c);
}

}  // namespace koru
