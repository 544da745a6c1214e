// The emulation loop (frame slices, the frame-done service, drawing, pacing) and the
// machine commands of the main window's menu: reset, NMI, power, AC plug.

#include "app/koru_dlg.h"

#include <atomic>
#include <cstdio>

#include "app/init.h"
#include "app/pacing.h"
#include "app/perf_meter.h"
#include "app/state_commands.h"
#include "cpu/mc68_exe.h"
#include "io/io_area.h"
#include "io/io_mfp.h"
#include "io/io_sram.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "platform/host.h"
#include "sound/io_adpcm.h"

namespace koru {
namespace {

MainDialog g_dialog;

constexpr uint32_t kTitleRefreshMs = 800;

// Once per frame at most: the achieved rates in the title and the information window.
void refresh_title(HostServices& host) {
  uint32_t now = host.millis();
  uint32_t e = now - front_end().title_timestamp;
  if (e <= kTitleRefreshMs) return;
  front_end().title_timestamp = now;
  if (e == 0) return;

  const CpuState& cpu = machine.cpu;
  const uint8_t* mfp = machine.mfp.image;
  FrontEndState& fe = front_end();
  uint32_t frames = machine.frame_count - fe.frames_at_title;
  uint32_t draw_rate = fe.draw_count * 1000 / e;
  uint32_t vsync_rate = frames * 1000 / e;
  char text[128];
  std::snprintf(text, sizeof text, "draw= %d  vsync=%d cycle.base=%d", static_cast<int>(draw_rate),
                static_cast<int>(vsync_rate), static_cast<int>(machine.queue.cycle_base));
  host.set_info_text(0, text);
  std::snprintf(text, sizeof text, "pc=%08x sr=%04x sp=%08x", cpu.pc, cpu.sr(), cpu.regs[15]);
  host.set_info_text(1, text);
  std::snprintf(text, sizeof text, "RSR=%02x TSR=%02x UDR=%02x", mfp[kMfpRsr], mfp[kMfpTsr], mfp[kMfpUdr]);
  host.set_info_text(2, text);
  host.set_info_text(3, "cycle 0: 0");

  if (machine.options.perform) {
    std::snprintf(text, sizeof text, "X68000 (%s) (%s) (%s)", meter_text(kMeterBitBlt).c_str(),
                  meter_text(kMeterGen).c_str(), meter_text(kMeterMpu).c_str());
  } else {
    // Cycles per frame at 55 frames per second in MHz, or the frame rate against the
    // nominal 10 MHz machine when the clock is not adaptive.
    float mhz = machine.options.frame ? static_cast<float>(machine.queue.cycle_base) * 0.000055000055f
                                      : static_cast<float>(frames) * 181.81818f / static_cast<float>(e);
    std::snprintf(text, sizeof text, "X68000 %.1fMHz %df/s:%df/s", static_cast<double>(mhz),
                  static_cast<int>(vsync_rate), static_cast<int>(draw_rate));
  }
  fe.frames_at_title = machine.frame_count;
  fe.draw_count = 0;
  host.set_title(text);
}

// The focus rule: whether this pass runs frames. An inactive window runs only while the
// power switch is on, or one pass in 16 with background operation; otherwise it sleeps.
bool pass_may_run(HostServices& host, uint32_t& background_passes) {
  bool focused = host.main_window_has_focus();
  std::atomic_ref<uint32_t>(machine.host_muted).store(focused ? 0 : 1, std::memory_order_relaxed);
  if (focused) return true;
  bool power_on = gpip_bit(kGpipPowerSwitch);
  if (!machine.options.backg && !power_on) {
    host.sleep_ms(32);
    return false;
  }
  if (power_on) return true;
  return (++background_passes & 15) == 0;
}

}  // namespace

MainDialog& main_dialog() { return g_dialog; }

void run_frame_slice(uint32_t argument) {
  run_flags_store(argument);
  run_entry(argument);
}

void emulation_loop(HostServices& host, uint32_t argument) {
  g_dialog.stop_request = 0;
  start_timers(host);
  host.prepare_surface();
  uint32_t accumulator = 0;
  uint32_t background_passes = 0;
  uint64_t frames_run = 0;

  for (;;) {
    if (!host.pump_events()) break;
    if (g_dialog.stop_request != 0) break;
    if (front_end().paused) {
      host.sleep_ms(16);
      pace_forget_lag();
      continue;
    }
    if (!pass_may_run(host, background_passes)) continue;

    bool frame_done = false;
    accumulator += front_end().draw_interval;
    uint32_t frames = accumulator / 10;
    for (uint32_t i = 0; i < frames; ++i) {
      meter_start(kMeterMpu);
      run_frame_slice(argument);
      meter_stop(kMeterMpu);
      host.timers().poll();
      if (run_flags_load() & kRunLeave) break;
      if (take_service(kServiceFrameDone)) {
        frame_done = true;
        ++frames_run;
        run_flags_clear(kRunService);
        if (!host.frame_completed()) g_dialog.stop_request = 3;
      }
      poll_adpcm_end();
      if (front_end().panel_refresh_countdown != 0 && --front_end().panel_refresh_countdown == 0) host.refresh_panel();
      refresh_title(host);
      if (front_end().fast_forward) {
        pace_forget_lag();
      } else if (machine.options.frame) {
        pace_frame(host);
      }
      if (g_dialog.stop_request != 0) break;
    }
    accumulator %= 10;

    if (run_flags_load() & kRunLeave) break;
    if (frame_done) {
      ++front_end().draw_count;
      host.draw_frame();
    }
    // Between passes, with the frame drawn: where states are saved and loaded.
    state_pass_end(host, frames_run);
  }
  stop_timers(host);
}

DialogResult command_reset(HostServices& host) {
  if (front_end().machine_active) {
    // A main memory size changed on the settings sheet takes effect here, as it would
    // when the machine is switched off for it.
    set_main_memory_size(main_memory_bytes(machine.options));
    sram_follow_memory_size();
    machine_reset();
    return DialogResult::kKeepOpen;
  }
  front_end().machine_active = 1;
  g_dialog.debugger_console = 0;
  if (machine_startup() == 0) {
    if (start_from_state(host)) emulation_loop(host, 0);
    machine_shutdown();
  }
  front_end().machine_active = 0;
  return DialogResult::kCloseOk;
}

// NMI and power are ignored while another service request is pending.
void command_nmi() {
  if (machine.service_requests == 0) post_service(kServiceNmi);
}

void command_power() {
  if (machine.service_requests != 0) return;
  set_gpip(kGpipPowerSwitch, !gpip_bit(kGpipPowerSwitch));
  post_service(kServicePower);
  request_panel_refresh(2);
}

DialogResult command_ac_plug() {
  g_dialog.stop_request = 3;
  return front_end().machine_active ? DialogResult::kKeepOpen : DialogResult::kCloseCancel;
}

}  // namespace koru
