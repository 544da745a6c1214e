#pragma once
// Keyboard: host keys to X68000 key codes, delivered through the MFP's USART.

namespace koru {

// True while queued key codes wait for the USART.
bool keyboard_has_data();

// The USART's receive operation, run by every read of the MFP's UDR: places the next key
// code in UDR and updates RSR.
void usart_receive();

}  // namespace koru
