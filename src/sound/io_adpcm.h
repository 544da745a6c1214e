#pragma once
// MSM6258 ADPCM at 0xE92000 and its host wave output.

#include <cstdint>

namespace koru {

// Once per frame: notices that host playback of the last sample has ended.
void poll_adpcm_end();

// DMA channel 3 was started with its interrupt enabled: the sample it is set up to
// deliver starts playing.
void adpcm_dma_start();

// The PPI's port C changed (a write of the port or a bit set/reset through the control
// register): bits 0-1 switch the ADPCM's left and right outputs off, bits 2-3 select its
// sample rate.
void adpcm_port_c_changed(uint8_t port_c);

}  // namespace koru
