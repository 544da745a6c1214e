// The MIDI board's YM3802 register groups, its transmit path to the host MIDI output, and
// its timer interrupt.

#include "io/io_midi.h"

#include <cstring>
#include <string>

#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "platform/device_host.h"
#include "platform/host.h"

namespace koru {
namespace {

void (*g_output_sync)() = nullptr;

MidiBoard& board() { return machine.midi; }

MidiPort* port() { return has_host() ? host_devices().midi_port() : nullptr; }

uint32_t register_index(uint32_t a) {
  uint32_t i = a & 15;
  return i < 8 ? i : i + board().register_group;
}

bool in_window(uint32_t a) { return (a & 0xFFFFFF) >= 0xEAFA00 && (a & 0xFFFFFF) < 0xEAFA10; }

// Data bytes that follow each status byte; -1 for a system-exclusive message, which runs
// to its end mark.
int32_t data_length(uint8_t status) {
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure: 1
  switch (status) {
    case 0xF0: return -1;
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;  // tune request, undefined codes, a stray end mark
  }
}

// An output that fails while open is reported once; the stream stops there.
void output_failed(MidiPort& p) {
  board().output_state = -1;
  p.close();
  if (has_host()) {
    host_dialogs().message_box(
        std::string("MIDI出力 \"") + p.name() + "\" に送れなくなりました。以後MIDIは鳴りません。", "MIDI",
        MessageIcon::kWarning);
  }
}

void send(const uint8_t* bytes, size_t n) {
  MidiPort* p = port();
  if (n == 0 || !p || board().output_state != 1) return;
  if (!p->send(bytes, n)) output_failed(*p);
}

void flush() {
  MidiCollector& c = board().out;
  send(c.bytes, c.collected);
  c.collected = 0;
}

void append(uint8_t b) {
  MidiCollector& c = board().out;
  c.bytes[c.collected++] = b;
}

// Gathers the stream into whole messages, each sent as soon as it is complete; the bytes
// reach the host exactly as transmitted.
void collect(uint8_t b) {
  MidiCollector& c = board().out;
  if (b >= 0xF8) {
    // Real-time bytes may come inside any message: they go out at once by themselves.
    send(&b, 1);
    return;
  }
  if (b & 0x80) {
    if (b == 0xF7 && c.sysex) {
      append(b);
      c.sysex = 0;
      flush();
      return;
    }
    flush();  // a message cut short goes out as it is
    c.sysex = b == 0xF0;
    c.running = b < 0xF0 ? b : 0;  // system messages cancel running status
    append(b);
    c.expected = data_length(b);
    if (c.expected == 0) flush();
    return;
  }
  if (c.sysex) {
    append(b);
    if (c.collected == kMidiCollectSize) flush();  // a long message goes in pieces
    return;
  }
  if (c.collected == 0) {
    if (c.running == 0) {
      send(&b, 1);  // a data byte with no status in force passes on by itself
      return;
    }
    c.expected = data_length(c.running);  // running status: the status byte is not repeated
  }
  append(b);
  if (--c.expected <= 0) flush();
}

void send_byte(uint8_t b) {
  MidiBoard& m = board();
  if (m.output_state == 0) {
    MidiPort* p = port();
    if (!p || !p->open()) {
      m.output_state = -1;
      return;
    }
    m.output_state = 1;
    std::memset(&m.out, 0, sizeof m.out);
  }
  if (m.output_state != 1) return;
  if (g_output_sync) g_output_sync();
  collect(b);
}

// The timer fires once per start, after the period of timer A or B in units of
// 1/2250 of a frame.
void timer_start() {
  const uint8_t* r = board().midi_reg;
  if ((r[kMidiTimerEnable] & 0x82) == 0) return;
  int64_t n;
  if (r[kMidiTimerControl] & 0x80) {
    n = ((r[kMidiTimerAHigh] & 0x3F) << 8) + r[kMidiTimerALow];
  } else if (r[kMidiTimerControl] & 0x02) {
    n = ((r[kMidiTimerBHigh] & 0x3F) << 8) + r[kMidiTimerBLow];
  } else {
    return;
  }
  schedule(kSlotMidi, n * static_cast<int64_t>(machine.queue.cycle_base) / 2250 + 4);
}

}  // namespace

void midi_clear() {
  board().register_group = 0;
  std::memset(board().midi_reg, 0, sizeof board().midi_reg);
}

void midi_close() {
  if (board().output_state != 1) return;
  if (MidiPort* p = port()) p->close();
  board().output_state = 0;
}

int32_t midi_restore_output(int32_t saved_state) {
  MidiBoard& m = board();
  if (saved_state == 1 && m.output_state != 1) {
    MidiPort* p = port();
    m.output_state = p && p->open() ? 1 : -1;
  } else if (saved_state != 1 && m.output_state == 1) {
    midi_close();
    m.output_state = saved_state;
  } else if (saved_state == -1) {
    m.output_state = -1;
  }
  return m.output_state;
}

void midi_check_devices() {
  MidiPort* p = port();
  board().midi_enabled = machine.options.midi != 0 && p && p->output_count() > 0 ? 1 : 0;
}

uint32_t midi_read8(uint32_t a) {
  if (!in_window(a) || !board().midi_enabled) return bus_error(a, false);
  if ((a & 15) == 0) return 0xFF;
  if (!(a & 1)) return 0;
  uint32_t i = register_index(a);
  return board().midi_reg[i] | (i == kMidiTxStatus ? 0xC0 : 0);
}

void midi_write8(uint32_t a, uint32_t v) {
  if (!in_window(a) || !board().midi_enabled) {
    bus_error(a, true);
    return;
  }
  if (!(a & 1)) return;
  uint32_t i = register_index(a);
  board().midi_reg[i] = static_cast<uint8_t>(v);
  switch (i) {
    case kMidiGroupSelect: board().register_group = (v & 15) * 16; break;
    case kMidiTxData:
      board().tx_byte = static_cast<uint8_t>(v);
      send_byte(board().tx_byte);
      break;
    case kMidiTimerControl: timer_start(); break;
    default: break;
  }
}

void midi_mix_audio(int16_t* out, size_t frames, uint32_t rate) {
  if (MidiPort* p = port()) p->mix_audio(out, frames, rate);
}

void set_midi_output_sync(void (*sync)()) { g_output_sync = sync; }

}  // namespace koru
