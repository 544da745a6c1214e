#pragma once
// The video controller at 0xE82000: palette RAM and the registers that choose the memory
// mode, the layer priorities and which layers are on.

#include <cstdint>
#include "machine/video_controller_state.h"

namespace koru {

uint32_t vc_read8(uint32_t address);
void vc_write8(uint32_t address, uint32_t value);
// R0's low byte: the memory mode the I/O map starts with.
void vc_set_memory_mode(uint32_t mode);
// Program load: the video controller's I/O slot, the host colours following the system
// port's contrast, and the video memory's pages in the I/O map (memory mode 4, the
// graphic and text planes).
void install_video_controller();

}  // namespace koru
