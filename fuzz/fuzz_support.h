#pragma once
// What the fuzz targets share: the program-load set-up once, a scratch start folder, a
// fresh machine per input made as the tests make it (support/machine_setup.h), the input
// read as a stream of numbers, and silence for the tools' own messages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_host.h"

namespace koru::fuzz {

// Once, from LLVMFuzzerInitialize: the dispatch table, the wiring and the debugger hooks
// as at program load; a scratch folder (removed at exit) made the current directory and
// the start folder, with TMP pointing into it (DIM copies).
void start_program();
const std::string& scratch();
// Removes everything in the scratch folder.
void clear_scratch();
std::string write_scratch(const std::string& name, const void* data, std::size_t size);
std::string write_scratch(const std::string& name, const std::vector<uint8_t>& bytes);

// A freshly constructed machine on the fake host; with memory, RAM and the I/O page too.
test::FakeHost& fresh_machine(bool memory);
// Executes one instruction (or takes one exception) through the run entry, as the
// debugger's step does.
void step();

// The input as the numbers a target asks for; past its end every number is 0.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ >= end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) << 16 | u16(); }
  // Up to n bytes (fewer at the end).
  std::vector<uint8_t> bytes(std::size_t n) {
    n = std::min(n, left());
    std::vector<uint8_t> out(p_, p_ + n);
    p_ += n;
    return out;
  }
  std::vector<uint8_t> rest() { return bytes(left()); }
  // A short text: a length byte, then that many bytes.
  std::string text() {
    std::vector<uint8_t> b = bytes(u8() % 64);
    return std::string(b.begin(), b.end());
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// A FAT image damaged by the input: a blank 2HD floppy, or a blank 1 MB SASI unit when
// `hard_disk`, whose first bytes the input replaces (a length word, then the bytes: the
// boot sector, the partition table, the FATs, the root folder and the first clusters).
std::vector<uint8_t> damaged_image(Input& in, bool hard_disk);

// Standard output and error go nowhere while `f` runs, unless KORU_FUZZ_VERBOSE is set
// (to see a replayed input's messages).
void quietly_begin();
void quietly_end();
template <typename F>
auto quietly(F f) {
  struct Guard {
    Guard() { quietly_begin(); }
    ~Guard() { quietly_end(); }
  } guard;
  return f();
}

}  // namespace koru::fuzz
