// The keyboard: host keys into the hardware keyboard's USART stream or into the trap-
// served key buffer, the IOCS keyboard calls, the LEDs.

#include "io/io_key.h"

#include <cstring>
#include <string>

#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "io/io_joy.h"
#include "io/io_mfp.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"

namespace koru {
namespace {

// ---- the ROM's keyboard work area (KEY off) ----
constexpr uint32_t kKeyMatrix = 0x800;     // 16 bytes: bit (code & 7) of byte code >> 3
constexpr uint32_t kLedByte = 0x810;       // the LEDs the ROM has lit
constexpr uint32_t kShiftByte = 0x811;     // modifiers, derived from the matrix
constexpr uint32_t kKeyCount = 0x812;      // words in the key buffer
constexpr uint32_t kWritePointer = 0x816;  // low word of the pointer to the last written entry
constexpr uint32_t kReadPointer = 0x81A;   // low word of the pointer to the last read entry
constexpr uint32_t kKeyBuffer = 0x81C;     // 64 words: key code high, character low
constexpr uint32_t kKeyBufferWords = 64;

constexpr uint8_t kRsrFull = 0x81;   // RSR: receiver enabled, buffer full
constexpr uint8_t kRsrEmpty = 0x01;  // RSR: receiver enabled, nothing received
constexpr int64_t kFirstByteDelay = 8;
constexpr uint32_t kNextByteTenths = 46;  // 4.6 ms between bytes, as the keyboard sends them
constexpr uint32_t kPanelRefreshFrames = 2;
constexpr uint32_t kTypeAheadDelay = 3000;
// A boot makes fewer IOCS calls than the delay (Human68k 3.02 from floppy about 1700 to
// 2800 before its prompt) and then polls key sense with nothing in between; during the
// boot itself such runs stay below 20.
constexpr uint32_t kWaitingForKeyPolls = 100;

constexpr uint8_t kKeyUp = 0x80;
constexpr uint32_t kBreak = 0x80;
constexpr uint8_t kFirstModifierKey = 0x70;  // SHIFT, CTRL, OPT.1, OPT.2 and up
constexpr uint32_t kShiftKey = 0x70;

TypeAhead& typing() { return machine.type_ahead; }
bool nothing_to_type() { return typing().next >= typing().text.view().size(); }

bool led_key(uint32_t code) { return code >= 0x5A && code <= 0x60; }
void start_panel_refresh() { request_panel_refresh(kPanelRefreshFrames); }

uint8_t* work(uint32_t address) { return host_ptr(address); }
uint32_t work16(uint32_t address) { return load_be16(work(address)); }

// ---- key buffer (KEY off) ----

bool key_buffer_full() { return work16(kKeyCount) >= kKeyBufferWords; }

// The pointers hold the address of the entry last written or read; the next entry
// follows it, wrapping at the end of the buffer. A word that finds the buffer full is
// dropped, as a key pressed while the hardware ring is full is.
void push_key_word(uint32_t w) {
  if (machine.ram == nullptr || key_buffer_full()) return;
  uint32_t pos = (work16(kWritePointer) - kReadPointer) & 0x7F;
  store_be16(work(kKeyBuffer + pos), w);
  store_be16(work(kWritePointer), kKeyBuffer + pos);
  store_be16(work(kKeyCount), work16(kKeyCount) + 1);
}

uint32_t take_key_word(bool remove) {
  if (machine.ram == nullptr || work16(kKeyCount) == 0) return 0;
  uint32_t pos = (work16(kReadPointer) - kReadPointer) & 0x7F;
  uint32_t w = work16(kKeyBuffer + pos);
  if (remove) {
    store_be16(work(kReadPointer), kKeyBuffer + pos);
    store_be16(work(kKeyCount), work16(kKeyCount) - 1);
  }
  return w;
}

// Only key codes 0-0x7F are keys of the matrix; a larger code from the key map moves
// nothing (it would reach into the LED byte and the buffer's bookkeeping).
void set_matrix_bit(uint32_t code, bool down) {
  if (machine.ram == nullptr || code >= 0x80) return;
  uint8_t* byte = work(kKeyMatrix + (code >> 3));
  uint8_t bit = static_cast<uint8_t>(1u << (code & 7));
  store_8(byte, down ? (*byte | bit) : (*byte & ~bit));
  // Byte $811: the modifiers SHIFT, CTRL, OPT.1, OPT.2 (matrix byte $80E) low, and the
  // upper keys of byte $80B high.
  uint8_t* m = work(kKeyMatrix);
  store_8(work(kShiftByte), ((m[0x0B] >> 2) << 4) | (m[0x0E] & 0x0F));
  if (led_key(code)) start_panel_refresh();
}

void host_key_down(uint32_t vk) {
  uint32_t i = vk & 0x7F;
  const KeyMap& map = machine.key_map;
  uint32_t c = map.scan_table[i];
  if (c == 0) return;
  set_matrix_bit(c, true);
  if (map.scan_flags[i] == 0) push_key_word(c << 8);
}

void host_key_up(uint32_t vk) {
  uint32_t c = machine.key_map.scan_table[vk & 0x7F];
  if (c == 0) return;
  set_matrix_bit(c, false);
  // Programs watch the releases of the modifier and function keys in the buffer.
  if (c >= kFirstModifierKey) push_key_word((c << 8) | 0x8000);
}

void host_char(uint32_t ch, uint32_t key_data) {
  if (ch == 0 || ch > 0x7F) return;
  uint32_t w = (static_cast<uint32_t>(machine.key_map.ascii_table[ch]) << 8) | ch;
  if (key_data & 0x80000000u) w |= 0x8000;
  push_key_word(w);
}

// ---- IOCS $00-$04 (KEY off) ----

uint32_t& d0() { return machine.cpu.regs[0]; }

// $00 B_KEYINP: the next key word. With none, the call waits for one as the ROM's does:
// the TRAP runs again (D0 still names the call) until a key comes, time passing and
// interrupts served meanwhile. Human68k's "システムを起動できませんでした。リセットしてください"
// waits so for a key before it resets the machine.
void iocs_key_input() {
  if (machine.ram != nullptr && work16(kKeyCount) == 0) {
    machine.cpu.pc -= 2;
    return;
  }
  d0() = take_key_word(true);
}

// $01 B_KEYSNS: the next key word without taking it; bit 16 says that there is one.
void iocs_key_sense() {
  uint32_t w = take_key_word(false);
  d0() = w != 0 ? (w | 0x10000) : 0;
}

// $02 B_SFTSNS: bits 0-3 SHIFT, CTRL, OPT.1 and OPT.2 from the matrix, bits 4-10 the
// LED states (かな, ローマ字, コード入力, CAPS, INS, ひらがな, 全角).
void iocs_shift_sense() {
  if (machine.ram == nullptr) return;
  uint32_t state = (*work(kKeyMatrix + 0x0E) & 0x0Fu) | ((*work(kLedByte) & 0x7Fu) << 4);
  d0() = (d0() & 0xFFFF0000u) | state;
}

// $03 KEY_INIT.
void iocs_key_init() {
  reset_keyboard();
  if (machine.ram == nullptr) return;
  for (uint32_t i = 0; i < 16; ++i) store_8(work(kKeyMatrix + i), 0);
}

// $04 BITSNS: one byte of the key matrix.
void iocs_bit_sense() {
  if (machine.ram == nullptr) return;
  uint32_t row = machine.cpu.regs[1] & 0x0F;
  d0() = (d0() & 0xFFFFFF00u) | *work(kKeyMatrix + row);
}

// The first character of the text, unless the keyboard has no room for it yet.
// Characters the X68000's keyboard types with SHIFT held: the capitals and the upper
// signs of the digit and sign keys.
bool typed_with_shift(uint32_t ch) {
  if (ch >= 'A' && ch <= 'Z') return true;
  return ch != 0 && ch < 0x80 && std::strchr("!\"#$%&'()=~|`{+*}<>?", static_cast<int>(ch)) != nullptr;
}

// The first character of the text, unless the keyboard has no room for it yet.
void type_next_character() {
  uint32_t ch = static_cast<uint8_t>(typing().text.view()[typing().next]);
  if (ch == ';') ch = 0x0D;
  if (type_character_now(ch)) ++typing().next;
}

bool matrix_bit(uint32_t code) {
  return machine.ram != nullptr && code < 0x80 && (*work(kKeyMatrix + (code >> 3)) & (1u << (code & 7))) != 0;
}

// The character a key types with the modifiers the key matrix holds: the one the key
// map gives this key for, SHIFT deciding between the two that share it; CTRL turns a
// letter or one of @ [ \ ] ^ _ into its control character. 0 for a key that types none.
uint32_t character_of_key(uint32_t code) {
  bool shift = matrix_bit(kShiftKey);
  for (uint32_t ch = 1; ch < 0x80; ++ch) {
    if (machine.key_map.ascii_table[ch] != code || typed_with_shift(ch) != shift) continue;
    if (matrix_bit(kShiftKey + 1) && ch >= 0x40 && ch < 0x80 && ch != 0x7F) return ch & 0x1F;
    return ch;
  }
  return 0;
}

}  // namespace

void send_key(uint32_t b) {
  KeyFifo& k = machine.keyboard;
  if (k.count < kKeyRingSize - 1) {
    k.key_state[b & 0x7F] = static_cast<uint8_t>(b & kBreak);
    k.ring[k.write_index] = static_cast<uint8_t>(b);
    k.write_index = (k.write_index + 1) % kKeyRingSize;
    ++k.count;
  }
  machine.mfp.image[kMfpRsr] = kRsrFull;
  schedule(kSlotKeyReceive, kFirstByteDelay);
  if (led_key(b)) start_panel_refresh();
}

void usart_receive() {
  KeyFifo& k = machine.keyboard;
  uint8_t* image = machine.mfp.image;
  image[kMfpUdr] = 0;
  image[kMfpRsr] = kRsrEmpty;
  if (k.count == 0) return;
  image[kMfpRsr] = 0;
  image[kMfpUdr] = k.ring[(k.write_index + kKeyRingSize - k.count) % kKeyRingSize];
  --k.count;
  // The next byte follows after the keyboard's byte time; after the last one the USART
  // still interrupts once more and then reads 0 with RSR 0x01.
  schedule(kSlotKeyReceive, frame_fraction(machine.queue.cycle_base, kNextByteTenths));
  image[kMfpRsr] = kRsrFull;
}

bool keyboard_has_data() { return machine.keyboard.count > 0; }

void on_key_message(KeyMessage message, uint32_t code, uint32_t key_data) {
  bool hardware = machine.options.key != 0;
  switch (message) {
    case KeyMessage::kKeyDown:
    case KeyMessage::kKeyUp: {
      bool down = message == KeyMessage::kKeyDown;
      if (!hardware) {
        down ? host_key_down(code) : host_key_up(code);
        break;
      }
      // A host key without an X68000 key sends nothing: code 0 is no key of the machine.
      uint32_t x68 = machine.key_map.key_table[code & 0xFF] & 0x7Fu;
      if (x68 != 0) send_key(down ? x68 : (x68 | kBreak));
      break;
    }
    case KeyMessage::kChar:
      if (!hardware) host_char(code, key_data);
      break;
  }
}

void key_down(uint32_t vk) {
  joy_key_down(vk);
  on_key_message(KeyMessage::kKeyDown, vk, 0);
}

void key_up(uint32_t vk) {
  joy_key_up(vk);
  on_key_message(KeyMessage::kKeyUp, vk, 0);
}

bool type_character_now(uint32_t ch) {
  uint32_t k = machine.key_map.ascii_table[ch & 0xFF];
  if (machine.options.key != 0) {
    // The key is pressed and released, inside SHIFT for a shifted character; it waits
    // while the ring has no room for all its codes. A character without an X68000 key
    // (and every byte above ASCII, which no key types alone) is passed over.
    if (k == 0 || ch >= 0x80) return true;
    bool shift = typed_with_shift(ch);
    if (machine.keyboard.count + (shift ? 4 : 2) > kKeyRingSize - 1) return false;
    if (shift) send_key(kShiftKey);
    send_key(k & 0x7F);
    send_key((k & 0x7F) + kBreak);
    if (shift) send_key(kShiftKey + kBreak);
    return true;
  }
  if (machine.ram == nullptr || key_buffer_full()) return false;
  push_key_word((k << 8) | ch);
  return true;
}

uint32_t key_of_character(uint32_t ch, bool& shift) {
  shift = typed_with_shift(ch);
  return ch < 0x80 ? machine.key_map.ascii_table[ch] & 0x7Fu : 0;
}

void press_x68_key(uint32_t code) {
  code &= 0x7F;
  if (code == 0) return;
  if (machine.options.key != 0) {
    send_key(code);
    return;
  }
  set_matrix_bit(code, true);
  push_key_word(code << 8 | character_of_key(code));
}

void release_x68_key(uint32_t code) {
  code &= 0x7F;
  if (code == 0) return;
  if (machine.options.key != 0) {
    send_key(code | kBreak);
    return;
  }
  set_matrix_bit(code, false);
  if (code >= kFirstModifierKey) push_key_word((code << 8) | 0x8000);
}

void press_character(uint32_t ch) {
  bool shift = false;
  uint32_t k = key_of_character(ch, shift);
  if (k == 0) return;
  if (machine.options.key != 0) {
    if (shift) send_key(kShiftKey);
    send_key(k);
    return;
  }
  set_matrix_bit(k, true);
  push_key_word((k << 8) | ch);
}

void release_character(uint32_t ch) {
  bool shift = false;
  uint32_t k = key_of_character(ch, shift);
  if (k == 0) return;
  if (machine.options.key != 0) {
    send_key(k | kBreak);
    if (shift) send_key(kShiftKey | kBreak);
    return;
  }
  set_matrix_bit(k, false);
}

void release_all_keys() {
  if (machine.options.key != 0) {
    for (uint32_t code = 0; code < kKeyRingSize; ++code) {
      if (machine.keyboard.key_state[code] != kKeyUp) send_key(code | kBreak);
    }
    return;
  }
  // The host-served matrix would otherwise keep a key held across the focus change (a
  // SHIFT still down after switching windows): every key in it is released as its key up
  // would release it.
  if (machine.ram == nullptr) return;
  for (uint32_t code = 0; code < 0x80; ++code) {
    if (!(*work(kKeyMatrix + (code >> 3)) & (1u << (code & 7)))) continue;
    set_matrix_bit(code, false);
    if (code >= kFirstModifierKey) push_key_word((code << 8) | 0x8000);
  }
}

void reset_keyboard() {
  KeyFifo& k = machine.keyboard;
  for (uint8_t& s : k.key_state) s = kKeyUp;
  k.count = 0;
  k.write_index = 0;
}

uint8_t keyboard_leds() {
  if (machine.options.key != 0) return machine.mfp.led & 0x7F;
  return machine.ram != nullptr ? (*host_ptr(kLedByte) & 0x7F) : 0;
}

void register_keyboard_services() {
  set_keyboard_call_hooks(inject_next_character, key_sense_polled);
  // The hardware keyboard's next byte reaches the USART 4.6 ms after the last.
  install_service(kServiceKeyboard, [] {
    if (machine.options.key && keyboard_has_data()) {
      schedule(kSlotKeyReceive, frame_fraction(machine.queue.cycle_base, kNextByteTenths));
    }
  });
  register_iocs_service(0x00, iocs_key_input);
  register_iocs_service(0x01, iocs_key_sense);
  register_iocs_service(0x02, iocs_shift_sense);
  register_iocs_service(0x03, iocs_key_init);
  register_iocs_service(0x04, iocs_bit_sense);
}

void set_type_ahead(std::string_view text) {
  TypeAhead& t = typing();
  t.text.set(text);
  t.next = 0;
  t.delay = kTypeAheadDelay;
  t.key_sense_run = 0;
}

std::string_view type_ahead_text() { return typing().text.view().substr(typing().next); }

void inject_next_character() {
  TypeAhead& t = typing();
  t.key_sense_run = 0;
  if (nothing_to_type()) return;
  if (t.delay > 0) {
    --t.delay;
    return;
  }
  type_next_character();
}

void key_sense_polled() {
  TypeAhead& t = typing();
  if (nothing_to_type() || ++t.key_sense_run < kWaitingForKeyPolls) return;
  t.key_sense_run = 0;
  t.delay = 0;
  type_next_character();
}

}  // namespace koru
