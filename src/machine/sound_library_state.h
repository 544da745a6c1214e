#pragma once
// The built-in sound library's record: the OPM, the MSM6258 and the PCM8 voices in emulated time.

#include <cstdint>

#include "machine/resampler_state.h"
#include "machine/ym2151_state.h"

namespace koru {

inline constexpr int kPcm8Voices = 8;

inline constexpr int kSoundChunk = 1024;  // synthesis frames per pass

// The MSM6258: a 4-bit ADPCM decoder behind a one-byte data latch that DMA channel 3
// refills every second sample.
struct Msm6258 {
  uint8_t playing;
  uint8_t latch;       // the data byte: low nibble plays first
  uint8_t parity;      // 0: the next nibble is the latch's low one (a new byte is due)
  uint8_t port_c;      // PPI port C: bits 0-1 outputs off (left, right), bits 2-3 rate
  uint8_t clock_half;  // OPM CT2: the chip runs from 4 MHz instead of 8 MHz
  int32_t value;       // 12-bit accumulator
  int32_t step_index;
  uint64_t next_nibble;  // synthesis sample at which the next nibble is decoded
};

struct Pcm8Voice {
  uint8_t active;
  uint8_t format;  // 0 ADPCM, 1 16-bit PCM, 2 8-bit PCM
  uint8_t rate;    // 0-4: 3.9, 5.2, 7.8, 10.4, 15.6 kHz
  uint8_t pan;     // bit 0 left, bit 1 right
  uint8_t volume;  // 0-15, 8 is the sample's own level
  uint8_t chain;   // 0 one block, 1 array chain, 2 link array chain
  uint8_t byte;    // ADPCM: the byte whose high nibble plays next
  uint8_t parity;
  uint32_t address;    // next byte of the current block
  uint32_t remaining;  // bytes left in the current block
  uint32_t table;      // next chain entry
  uint32_t entries;    // array chain: entries left after the current one
  uint32_t countdown;  // synthesis samples until the next sample
  int32_t value, step_index;
  int32_t output;  // current sample, 16-bit scale
};

struct SoundLibrary {
  uint32_t started;
  uint32_t out_rate;
  // Emulated time: synthesis samples run so far, from the CPU's cycle count. One frame of
  // cycle_base cycles is 1136 samples, as for the OPM timers.
  uint64_t clock_cycles;
  uint64_t clock_remainder;
  uint64_t now;
  uint64_t rendered;
  uint64_t busy_until;  // the OPM's busy flag is up until this sample
  uint8_t opm_address;
  uint8_t adpcm_fresh;  // the ADPCM's latch holds the byte for its next low nibble
  int32_t fm_volume;    // FMVOL, 256 = unity
  int32_t pcm_gain;     // ADPCM and PCM8 against FM, FMREV x 256
  Ym2151 opm;
  Msm6258 adpcm;
  Pcm8Voice pcm8[kPcm8Voices];
  Resampler resampler;
  int32_t mix[2 * kSoundChunk];
  int16_t out[2 * (kSoundChunk + 4)];
};

}  // namespace koru
