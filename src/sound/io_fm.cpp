#include "sound/io_fm.h"

#include "app/machine_state.h"

namespace koru {

// Until the OPM's timers exist, an overflow just stops its timer.
void fm_timer_overflow(int timer) { schedule(timer == 0 ? kSlotFmTimerA : kSlotFmTimerB, 0); }

}  // namespace koru
