#pragma once
// Splits a MIDI byte stream into events, the way a synthesiser's MIDI input does: running
// status, system-exclusive messages over any number of pieces, real-time bytes anywhere.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace koru {

class MidiStreamParser {
 public:
  struct Sink {
    virtual ~Sink() = default;
    // A channel or system common message, status byte first (running status restored).
    virtual void message(const uint8_t* bytes, size_t n) = 0;
    // A whole system-exclusive message from F0 to F7 (or as far as it came before
    // another status byte cut it short).
    virtual void sysex(const uint8_t* bytes, size_t n) = 0;
    virtual void realtime(uint8_t byte) = 0;
  };

  void feed(const uint8_t* bytes, size_t n, Sink& sink);
  void feed(uint8_t byte, Sink& sink);

 private:
  uint8_t message_[3] = {};
  size_t have_ = 0;      // bytes of message_ so far
  size_t need_ = 0;      // bytes message_ needs in all
  uint8_t running_ = 0;  // channel status in force
  bool in_sysex_ = false;
  std::vector<uint8_t> sysex_;
};

// For an output that takes a system-exclusive message whole: the pieces the machine sends
// are gathered up to the end mark, or up to the next message that cuts the system-exclusive
// message short; everything else passes at once (real-time bytes even between pieces).
class SysexJoiner {
 public:
  // Calls out(bytes, n) for every message that is ready.
  template <typename Out>
  void piece(const uint8_t* bytes, size_t n, Out&& out) {
    if (n == 0) return;
    if (n == 1 && bytes[0] >= 0xF8) {
      out(bytes, n);
    } else if (bytes[0] == 0xF0 || (!pending_.empty() && bytes[0] < 0x80)) {
      if (bytes[0] == 0xF0) flush(out);
      pending_.insert(pending_.end(), bytes, bytes + n);
      if (pending_.back() == 0xF7) flush(out);
    } else {
      flush(out);
      out(bytes, n);
    }
  }
  template <typename Out>
  void flush(Out&& out) {
    if (pending_.empty()) return;
    out(pending_.data(), pending_.size());
    pending_.clear();
  }
  void clear() { pending_.clear(); }

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace koru
