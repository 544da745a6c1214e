#pragma once
// Keyboard: host keys to X68000 key codes, delivered through the MFP's USART.

namespace koru {

// True while queued key codes wait for the USART.
bool keyboard_has_data();

}  // namespace koru
