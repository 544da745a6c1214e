#pragma once
// Keyboard: host keys to X68000 key codes, delivered through the MFP's USART.

namespace koru {

// True while queued key codes wait for the USART.
bool keyboard_has_data();

// Feeds the next character of the text typed in from the command line (after its start
// delay); called before IOCS calls.
void advance_type_ahead();

// The USART's receive operation, run by every read of the MFP's UDR: places the next key
// code in UDR and updates RSR.
void usart_receive();

}  // namespace koru
