#include "app/load_cfg.h"

#include "app/machine_state.h"

namespace koru {

void apply_settings() {
  machine.draw_interval = static_cast<uint32_t>(draw_interval_for_speed(machine.options.speed));
}

}  // namespace koru
