// Routing the window's queued key, character, mouse and focus messages to the emulated
// devices.

#include "host/qt/input_router.h"

#include "host/qt/qt_host.h"
#include "io/io_key.h"
#include "io/io_mouse.h"
#include "machine/machine_state.h"

namespace koru {

void route_message(const HostMessage& m) {
  if (machine.ram == nullptr) return;  // no machine to take it
  switch (m.kind) {
    case HostMessage::kKeyDown: key_down(m.code); break;
    case HostMessage::kKeyUp: key_up(m.code); break;
    case HostMessage::kChar:
      if (machine.options.key == 0) key_char(m.code);
      break;
    case HostMessage::kMouseMove: {
      // Only while the picture is shown at a size the pointer can be mapped back from.
      MouseDisplay d = mouse_display();
      if (d.h_scale != 0 && d.v_scale != 0 && m.x >= 0 && m.y >= 0) {
        mouse_move(static_cast<uint32_t>(m.x), static_cast<uint32_t>(m.y));
      }
      break;
    }
    case HostMessage::kButtonDown: mouse_button(m.code, true); break;
    case HostMessage::kButtonUp: mouse_button(m.code, false); break;
    case HostMessage::kClickMarker: break;
    case HostMessage::kFocusLost: release_all_keys(); break;
  }
}

}  // namespace koru
