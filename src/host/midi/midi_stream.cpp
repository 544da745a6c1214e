// The MIDI stream parser: message lengths, running status, system-exclusive pieces, real-
// time bytes.

#include "host/midi/midi_stream.h"

namespace koru {
namespace {

// Bytes of a message with this status, the status included.
size_t message_length(uint8_t status) {
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
  }
}

}  // namespace

void MidiStreamParser::feed(const uint8_t* bytes, size_t n, Sink& sink) {
  for (size_t i = 0; i < n; ++i) feed(bytes[i], sink);
}

void MidiStreamParser::feed(uint8_t b, Sink& sink) {
  if (b >= 0xF8) {
    sink.realtime(b);
    return;
  }
  if (b & 0x80) {
    if (in_sysex_) {
      // The end mark, or any other status byte, ends the message.
      if (b == 0xF7) sysex_.push_back(b);
      sink.sysex(sysex_.data(), sysex_.size());
      sysex_.clear();
      in_sysex_ = false;
      if (b == 0xF7) return;
    }
    if (b == 0xF0) {
      in_sysex_ = true;
      running_ = 0;
      sysex_.push_back(b);
      return;
    }
    running_ = b < 0xF0 ? b : 0;
    message_[0] = b;
    have_ = 1;
    need_ = message_length(b);
    if (have_ == need_) {
      sink.message(message_, have_);
      have_ = 0;
    }
    return;
  }
  if (in_sysex_) {
    sysex_.push_back(b);
    return;
  }
  if (have_ == 0) {
    if (running_ == 0) return;  // a data byte with no status in force means nothing
    message_[0] = running_;
    have_ = 1;
    need_ = message_length(running_);
  }
  message_[have_++] = b;
  if (have_ == need_) {
    sink.message(message_, have_);
    have_ = 0;
  }
}

}  // namespace koru
