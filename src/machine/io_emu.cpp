// The service routine: the frame start and frame done work, and the dispatch of every
// service request.

#include "machine/io_emu.h"

#include "io/io_joy.h"
#include "io/io_key.h"
#include "io/io_rtc.h"
#include "machine/machine_state.h"
#include "video/io_crtc.h"

namespace koru {
namespace {

// The VSYNC slot re-arms itself here, one whole frame ahead, which keeps frames coming. The new
// cycle_base is read first, so the length just armed is the one in force for this frame; the load
// is atomic because the slow tick writes target_cycle_base.
void frame_start() {
  EventQueue& q = machine.queue;
  ++machine.frame_count;
  ++machine.vsync_count;
  q.cycle_base = std::atomic_ref<uint32_t>(q.target_cycle_base).load(std::memory_order_relaxed);
  request_joystick_polls();
  schedule(kSlotVSync, q.cycle_base);
  crtc_frame_start();
  // Cleared after schedule(), whose advance() still adds the cycles already run to cycles_total.
  q.cycles_total = 0;
}

void frame_done() {
  crtc_vdisp_end();
  machine.continue_slice = 0;
  post_service(kServiceFrameDone);
  // A delay of 0 disarms the slot. Left alone, advance() would keep it due with countdown 30.
  schedule(kSlotVDispEnd, 0);
}

}  // namespace

uint32_t service_routine() {
  uint32_t code = machine.service_request;
  run_flags_clear(kRunService);
  // Cleared before the dispatch, since a handler may post a request of its own, as frame_done()
  // does; clearing afterwards would lose it.
  machine.service_request = 0;
  machine.continue_slice = 1;
  const EventQueue& q = machine.queue;

  switch (code) {
    case kServiceRepick: schedule(-1, 0); break;
    case kServiceRasterRearm: crtc_raster_rearm(); break;
    case kServiceFrameStart: frame_start(); break;
    case kServiceMemoryMode: crtc_memory_mode_change(); break;
    case kServiceRtcAccess: rtc_access_service(); break;
    case kServiceRtcPoll: rtc_refresh(); break;
    case kServiceNmi:
      if (machine.options.nmidebug) {
        run_flags_store(kRunStop | kRunLeave);
      } else {
        schedule(kSlotNmi, 1);
      }
      break;
    case kServiceVSyncEnd: crtc_vsync_end(); break;
    case kServiceMouse:
      // At the default cycle_base of 181818 this is 181818 * 24 / 182 = 23976 cycles, 2.4 ms.
      if (machine.options.mouse) schedule(kSlotScc, frame_fraction(q.cycle_base, 24));
      break;
    case kServiceKeyboard:
      if (machine.options.key && keyboard_has_data()) schedule(kSlotKeyReceive, frame_fraction(q.cycle_base, 46));
      break;
    case kServicePower: schedule(kSlotPowerSwitch, 1); break;
    case kServiceVDispStart: crtc_vdisp_start(); break;
    case kServiceVDispEnd: frame_done(); break;
    case kServiceRaster: crtc_raster_interrupt(); break;
    default: break;
  }
  return machine.continue_slice;
}

}  // namespace koru
