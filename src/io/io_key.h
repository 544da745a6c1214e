#pragma once
// Keyboard: host keys and characters into the emulated machine, in one of two ways chosen
// by the KEY option.
//
// KEY on, the hardware keyboard: every host key becomes an X68000 key code (make code,
// break code with bit 7 set) queued for the MFP's USART; the ROM's own keyboard interrupt
// handler reads it from UDR and does the rest. The keyboard's LEDs follow the commands the
// program writes to UDR (Mfp::led).
//
// KEY off, the host-served keyboard: the host keeps the ROM's key matrix and key buffer
// in the work area at $800-$89B itself and serves the ROM's keyboard calls IOCS $00-$04.
//
// Entry for the front end. Host keys are numbered as Windows virtual keys (VK_SHIFT 0x10,
// VK_CONTROL 0x11, 'A'-'Z' 0x41-0x5A, '0'-'9' 0x30-0x39, VK_F1 0x70 ...), so that key map
// files for that numbering keep working. Per host key press call key_down(vk) (again for
// every auto-repeat), per release key_up(vk), and for the character the press produced
// (after its key_down) key_char(ch) with the character's byte: 0x01-0x7F, Enter as 0x0D,
// Backspace 0x08, Tab 0x09, Escape 0x1B; other characters are ignored. Characters matter
// only with KEY off (with KEY on they are ignored here, the key codes carry everything).
// When the window loses the focus, call release_all_keys(). With the IME option on, the
// menu key (Alt, F10) opens no menu: it is key_down(0x79) then key_up(0x79). All of this
// runs on the emulation thread, between frame slices.

#include <cstdint>
#include <string_view>
#include "machine/keyboard_state.h"

namespace koru {

// Window messages as the main window receives them.
enum class KeyMessage { kKeyDown, kKeyUp, kChar };

// A key message: virtual-key number (key down and up) or character (kChar), and the
// message's key data (bit 31 set on a character that came with a key release).
void on_key_message(KeyMessage message, uint32_t code, uint32_t key_data);
// The input router's key events: a key down or up goes to the joystick ports' keyboard
// source first (joy_key_down, joy_key_up), then to the keyboard; a character only to the
// keyboard.
void key_down(uint32_t vk);
void key_up(uint32_t vk);
inline void key_char(uint32_t ch) { on_key_message(KeyMessage::kChar, ch, 0); }

// Focus lost: with KEY on, a break code for every key the machine believes is down; with
// KEY off, every key of the host-served key matrix is released.
void release_all_keys();

// A key of the X68000's own keyboard by its key code (0x01-0x73), as a script presses
// it. KEY on: its make or break code goes to the USART. KEY off: the key matrix follows;
// a press puts the key's word into the key buffer, with the character the key types
// while SHIFT and CTRL are as the matrix holds them (none for a key that types none), and
// the release of a modifier or function key puts its release word there.
void press_x68_key(uint32_t code);
void release_x68_key(uint32_t code);

// The key that types character `ch` on the key map in use (0 when none does), and
// whether the X68000 types it with SHIFT held.
uint32_t key_of_character(uint32_t ch, bool& shift);
// A character typed by holding its key: KEY on, SHIFT (when the character needs it) and
// the key are pressed, and released in the opposite order; KEY off, the key is held in
// the matrix and the press puts the key's word with the character into the key buffer.
// A character no key types is passed over.
void press_character(uint32_t ch);
void release_character(uint32_t ch);
// One character typed at once, as the type-ahead text types it: KEY on, its key's make
// and break codes (inside SHIFT when needed; a character without a key, or a byte above
// ASCII, is passed over); KEY off, its key word (the key map's key of the byte, and the
// byte itself, any byte). False, with nothing typed, while the keyboard has no room for it.
bool type_character_now(uint32_t ch);

// Machine start-up and IOCS $03: every key up, nothing queued for the USART.
void reset_keyboard();

// Queues a key code for the USART and arms its receive interrupt.
void send_key(uint32_t code);

// True while queued key codes wait for the USART.
bool keyboard_has_data();

// The USART's receive operation, run by every read of the MFP's UDR: places the next key
// code in UDR and updates RSR.
void usart_receive();

// The keyboard LEDs the status panel shows: bit 0 かな, 1 ローマ字, 2 コード入力, 3 CAPS,
// 4 INS, 5 ひらがな, 6 全角. With KEY on the last LED command of the program, with KEY
// off the ROM's LED byte at $810.
uint8_t keyboard_leds();

// Registers the IOCS keyboard services $00-$04 with the trap hooks, the type-ahead before
// each IOCS call and the hardware keyboard's byte service (program load, before the
// settings are applied).
void register_keyboard_services();

// The type-ahead text: typed into the machine one character per IOCS call (other than
// $01) once the operating system is up; ';' is typed as Enter. The system counts as up
// after 3000 such calls, or as soon as it polls key sense ($01) 100 times in a row: it is
// waiting for a key. With KEY on a character is typed as its key's make and break codes,
// inside SHIFT when the X68000 types it shifted. Setting the text restarts the delay.
void set_type_ahead(std::string_view text);
std::string_view type_ahead_text();
// Called before every IOCS call except $01.
void inject_next_character();
// Called before every IOCS call $01 (key sense).
void key_sense_polled();

}  // namespace koru
