#pragma once
// MSM6258 ADPCM at 0xE92000 and its host wave output.

namespace koru {

// Once per frame: notices that host playback of the last sample has ended.
void poll_adpcm_end();

// DMA channel 3 was started with its interrupt enabled: the sample it is set up to
// deliver starts playing.
void adpcm_dma_start();

}  // namespace koru
