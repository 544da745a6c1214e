#include "sound/io_adpcm.h"

namespace koru {

// No host playback exists until the ADPCM module arrives.
void poll_adpcm_end() {}
void adpcm_dma_start() {}
void adpcm_port_c_changed(uint8_t) {}

}  // namespace koru
