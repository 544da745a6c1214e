#pragma once
// MSM6258 ADPCM at 0xE92000: its registers, and the host wave output of the modes without
// the built-in sound library. With FM mode 4 the library plays the ADPCM and this module
// only forwards the accesses.

#include <cstdint>
#include <vector>
#include "machine/adpcm_state.h"

namespace koru {

// The wave image of a sample: 8-bit mono RIFF WAVE at 11025 Hz (rate below 11025) or
// 22050 Hz, decoded from `n` ADPCM bytes at `rate` Hz, with 8 samples of silence before and
// a 128-sample fade to the centre after. Uses the decoder state in machine.adpcm.
void adpcm_build_wave(const uint8_t* data, uint32_t n, uint32_t rate, std::vector<uint8_t>& wave);
// One decoding step of the wave path; returns the new 8-bit sample.
uint8_t adpcm_decode_nibble(uint32_t nibble);

// I/O slot 9 handlers.
uint32_t adpcm_read8(uint32_t address);
void adpcm_write8(uint32_t address, uint32_t value);
// Program load: the ADPCM's I/O slot, and what it follows of the PPI's port C and of DMA
// channel 3.
void install_adpcm();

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
