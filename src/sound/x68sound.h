#pragma once
// The built-in sound library (FM mode 4): the OPM, the MSM6258 ADPCM fed by DMA channel 3,
// and the eight ADPCM voices of the PCM8 driver's calls, all synthesised in emulated time
// on the emulation thread at the OPM's own rate (62.5 kHz), mixed, and converted to the
// output rate. The operations are the ones the emulated machine's ports and the TRAP #2
// calls need; the output goes to the host as 16-bit stereo frames.

#include <cstdint>

#include "sound/resampler.h"
#include "sound/ym2151.h"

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

// The ADPCM decoding step shared by the chip and the PCM8 voices: the Dialogic/OKI step
// table of 49 sizes and the index moves -1, -1, -1, -1, 2, 4, 6, 8; the accumulator is
// 12 bits (-2048..2047). Returns the new accumulator.
int32_t msm6258_decode(int32_t& value, int32_t& step_index, uint32_t nibble);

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

// Starts at the output rate, from the current emulated time, at the master volume of
// FMVOL. The ADPCM/PCM8 level (FMREV) is read from the settings as the sound is made.
// Returns 0.
int32_t x68sound_start(uint32_t out_rate);
// Stops every voice; nothing more is produced until the next start.
void x68sound_stop();
bool x68sound_started();
// The master volume, 0-256 (256 = unity), from the sound made after this moment.
void x68sound_total_volume(int32_t volume);

// Brings the synthesis up to the current emulated time and hands the output to the host:
// called after every frame slice and before every access that changes the sound.
void x68sound_sync();

// OPM port: status (bit 7 busy, bits 0-1 timer flags come from the register image),
// register select and write.
uint8_t x68sound_opm_peek();
void x68sound_opm_reg(uint8_t reg);
void x68sound_opm_poke(uint8_t value);

// ADPCM port (0xE92001): status and command.
uint8_t x68sound_adpcm_peek();
void x68sound_adpcm_poke(uint8_t value);
// PPI port C (ADPCM rate and outputs) and the PPI control byte (bit set/reset).
void x68sound_ppi_poke(uint8_t port_c);
void x68sound_ppi_ctrl(uint8_t value);

// DMA channel 3's registers (offset 0-0x3F), which the library runs.
uint8_t x68sound_dma_peek(uint32_t offset);
void x68sound_dma_poke(uint32_t offset, uint8_t value);
// Expiry of the ADPCM's event slot: the chip asks DMA channel 3 for its next byte.
void x68sound_adpcm_request();

// The PCM8 driver's calls. Results as the driver gives them: 0 done, -1 bad channel.
int32_t x68sound_pcm8_out(uint32_t channel, uint32_t address, uint32_t mode, uint32_t length);
int32_t x68sound_pcm8_aot(uint32_t channel, uint32_t table, uint32_t mode, uint32_t count);
int32_t x68sound_pcm8_lot(uint32_t channel, uint32_t table, uint32_t mode);
int32_t x68sound_pcm8_set_mode(uint32_t channel, uint32_t mode);
int32_t x68sound_pcm8_get_rest(uint32_t channel);
int32_t x68sound_pcm8_get_mode(uint32_t channel);
void x68sound_pcm8_abort();

}  // namespace koru
