#include "sound/io_adpcm.h"

namespace koru {

// No host playback exists until the ADPCM module arrives.
void poll_adpcm_end() {}
void adpcm_dma_start() {}

}  // namespace koru
