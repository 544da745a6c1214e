#pragma once
// The built-in sound library (FM mode 4): the OPM, the MSM6258 ADPCM fed by DMA channel 3,
// and the eight ADPCM voices of the PCM8 driver's calls, all synthesised in emulated time
// on the emulation thread at the OPM's own rate (62.5 kHz), mixed, and converted to the
// output rate. The operations are the ones the emulated machine's ports and the TRAP #2
// calls need; the output goes to the host as 16-bit stereo frames.

#include <cstdint>

#include "machine/sound_library_state.h"
#include "sound/resampler.h"
#include "sound/ym2151.h"

namespace koru {

// The ADPCM decoding step shared by the chip and the PCM8 voices: the Dialogic/OKI step
// table of 49 sizes and the index moves -1, -1, -1, -1, 2, 4, 6, 8; the accumulator is
// 12 bits (-2048..2047). Returns the new accumulator.
int32_t msm6258_decode(int32_t& value, int32_t& step_index, uint32_t nibble);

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
// Timer A's overflow with CSM on: the OPM keys every operator on for the sample due now.
void x68sound_opm_csm();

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
// Program load: the ADPCM's event slot, and the sound's catch-up before MIDI output.
void install_sound_library();

// The PCM8 driver's calls. Results as the driver gives them: 0 done, -1 bad channel.
int32_t x68sound_pcm8_out(uint32_t channel, uint32_t address, uint32_t mode, uint32_t length);
int32_t x68sound_pcm8_aot(uint32_t channel, uint32_t table, uint32_t mode, uint32_t count);
int32_t x68sound_pcm8_lot(uint32_t channel, uint32_t table, uint32_t mode);
int32_t x68sound_pcm8_set_mode(uint32_t channel, uint32_t mode);
int32_t x68sound_pcm8_get_rest(uint32_t channel);
int32_t x68sound_pcm8_get_mode(uint32_t channel);
void x68sound_pcm8_abort();

}  // namespace koru
