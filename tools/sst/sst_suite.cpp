// Reading the single-step suite's binary files and running one test on the flat bus.

#include "sst/sst_suite.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cpu/em_trap.h"
#include "cpu/mc68_exe.h"
#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "machine/machine_state.h"

namespace koru::sst {
namespace {

// Decodes a suite file into Test records and replays them one at a time on the emulated CPU.
// read_file walks the records through a bounds-checked Reader, and read_state fills the snapshots
// taken before and after the instruction. run_test loads the first snapshot into the shared global
// machine, executes, and lists mismatches with the second as text, empty for a pass. prepare has
// to come before the first run_test, since it builds the dispatch and installs the RAM; g_touched
// carries addresses to clear from one test to the next.
constexpr uint32_t kFileMagic = 0x1A3F5D71;
constexpr uint32_t kTestMagic = 0xABC12367;
constexpr uint32_t kNameMagic = 0x89ABCDEF;
constexpr uint32_t kStateMagic = 0x01234567;
constexpr uint32_t kTransactionsMagic = 0x456789AB;

// Failure is sticky: a read past the end returns zero or an empty string and clears ok_, so a
// caller can read several fields and test ok() once. Only a reference to the data is kept, so the
// vector must outlive the reader.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& data) : data_(data) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  // The end itself is a valid target, as the last record finishes there. A good seek does not undo
  // an earlier failure.
  void seek(size_t p) {
    pos_ = p;
    ok_ = ok_ && p <= data_.size();
  }
  uint32_t u32() {
    if (pos_ + 4 > data_.size()) {
      ok_ = false;
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, &data_[pos_], 4);  // the suite is little-endian, like the host
    pos_ += 4;
    return v;
  }
  uint16_t u16() {
    if (pos_ + 2 > data_.size()) {
      ok_ = false;
      return 0;
    }
    uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint8_t u8() {
    if (pos_ + 1 > data_.size()) {
      ok_ = false;
      return 0;
    }
    return data_[pos_++];
  }
  std::string text(uint32_t n) {
    if (pos_ + n > data_.size()) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(&data_[pos_]), n);
    pos_ += n;
    return s;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

bool read_state(Reader& r, CpuSnapshot& s) {
  r.u32();
  if (r.u32() != kStateMagic) return false;
  for (uint32_t& d : s.d) d = r.u32();
  for (uint32_t& a : s.a) a = r.u32();
  s.usp = r.u32();
  s.ssp = r.u32();
  s.sr = r.u32();
  s.pc = r.u32();
  r.u32();  // prefetch words: the RAM listing holds the same words
  r.u32();
  uint32_t n = r.u32();
  s.ram.reserve(n);
  // Testing ok() here stops a damaged count from spinning through reads that only return zero.
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    uint32_t address = r.u32();
    uint16_t word = r.u16();
    s.ram.emplace_back(address, word);
  }
  return r.ok();
}

std::vector<uint32_t> g_touched;  // words written by the previous test, cleared before the next

uint32_t ram_word(uint32_t address) {
  const uint8_t* p = machine.ram + (address & 0xFFFFFF);
  return static_cast<uint32_t>(p[0] << 8 | p[1]);
}

// Joins two listed words into a long: 0x0000 at 0x14 and 0x1400 at 0x16 give 0x00001400. If either
// half is not listed the result is all ones, which stands for "no vector".
uint32_t listed_long(const CpuSnapshot& s, uint32_t address) {
  uint32_t hi = 0, lo = 0;
  bool found_hi = false, found_lo = false;
  for (const auto& [a, w] : s.ram) {
    if (a == address) hi = w, found_hi = true;
    if (a == address + 2) lo = w, found_lo = true;
  }
  return found_hi && found_lo ? hi << 16 | lo : 0xFFFFFFFF;
}

void append(std::string& out, const char* what, uint32_t got, uint32_t want) {
  char line[96];
  std::snprintf(line, sizeof line, " %s=%08X(want %08X)", what, got, want);
  out += line;
}

}  // namespace

bool read_file(const std::string& path, std::vector<Test>& tests, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r(data);
  if (r.u32() != kFileMagic) {
    error = path + " is not a single-step suite file";
    return false;
  }
  uint32_t count = r.u32();
  tests.clear();
  tests.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t start = r.pos();
    uint32_t size = r.u32();
    // Each break leaves tests shorter than count, which the check after the loop turns into the
    // error.
    if (r.u32() != kTestMagic) break;
    Test t;
    r.u32();
    if (r.u32() != kNameMagic) break;
    t.name = r.text(r.u32());
    if (!read_state(r, t.initial) || !read_state(r, t.final)) break;
    r.u32();
    if (r.u32() != kTransactionsMagic) break;
    t.cycles = r.u32();
    uint32_t transactions = r.u32();
    // A transaction takes 5 bytes when its kind is 0 and 25 otherwise; apart from the kind, its
    // fields are read only to step over them.
    for (uint32_t k = 0; k < transactions && r.ok(); ++k) {
      uint8_t kind = r.u8();
      r.u32();
      if (kind != 0) {
        for (int f = 0; f < 5; ++f) r.u32();
      }
      if (kind == 4 || kind == 5) t.address_error = true;
    }
    // The size counts from the record's own first byte, so this reaches the next record however
    // much of this one was parsed.
    r.seek(start + size);
    if (!r.ok()) break;
    tests.push_back(std::move(t));
  }
  if (tests.size() != count) {
    error = path + ": damaged test record";
    return false;
  }
  return true;
}

Family family_of(const std::string& file_name) {
  if (file_name.rfind("DIVU", 0) == 0 || file_name.rfind("DIVS", 0) == 0) return Family::kDivide;
  if (file_name.rfind("ABCD", 0) == 0 || file_name.rfind("SBCD", 0) == 0 || file_name.rfind("NBCD", 0) == 0) {
    return Family::kDecimal;
  }
  if (file_name.rfind("CHK", 0) == 0) return Family::kChk;
  return Family::kPlain;
}

// The dispatch is built once per process, while the machine, memory and hooks are reset on every
// call.
void prepare() {
  static bool built = false;
  if (!built) {
    build_dispatch();
    built = true;
  }
  construct_machine();
  clear_address_space();
  install_flat_ram();
  clear_trap_hooks();
  machine.options.fpu = 0;
  g_touched.clear();
}

Outcome run_test(const Test& t, Family family) {
  uint8_t* ram = machine.ram;
  // Clearing just the listed words gives the next test zeroed memory there without wiping all 16
  // MB.
  for (uint32_t a : g_touched) ram[a] = ram[a + 1] = 0;
  g_touched.clear();
  for (const auto& [a, w] : t.initial.ram) {
    uint32_t address = a & 0xFFFFFF;
    store_be16(ram + address, w);
    g_touched.push_back(address);
  }
  // The final listing is remembered too, because it names words the instruction may have written
  // that the initial one lacks.
  for (const auto& [a, w] : t.final.ram) g_touched.push_back(a & 0xFFFFFF);

  CpuState& c = machine.cpu;
  const CpuSnapshot& in = t.initial;
  for (int i = 0; i < 8; ++i) c.regs[i] = in.d[i];
  for (int i = 0; i < 7; ++i) c.regs[8 + i] = in.a[i];
  c.usp = in.usp;
  c.ssp = in.ssp;
  c.store_sr(in.sr);
  // A7 is whichever stack pointer the S bit of the initial SR selects.
  c.regs[15] = (in.sr & kSrS) ? in.ssp : in.usp;
  c.pc = in.pc - 4;
  c.attention = 0;
  c.trace_phase = 0;
  c.exception_in_progress = 256;
  c.irq = IntRequest{};
  machine.service_requests = 0;
  machine.queue.cycles_executed = 0;
  machine.queue.run_budget = 0xFFFFFFFF;
  run_flags_store(kRunStop);
  const EventQueue& q = machine.queue;
  // Lifetime and current counts are summed on both sides of the run, so cycles moved from one to
  // the other do not alter the difference.
  uint64_t before = q.cycles_lifetime + executed_cycles(q);
  run_entry(1);
  uint32_t cycles = static_cast<uint32_t>(q.cycles_lifetime + executed_cycles(q) - before);

  const CpuSnapshot& want = t.final;
  // The mode is read again after the run, since an exception may have switched stacks: the active
  // pointer is in regs[15], the other in its own field.
  bool super = c.sys & kSrS;
  uint32_t usp = super ? c.usp : c.regs[15];
  uint32_t ssp = super ? c.regs[15] : c.ssp;

  // Flags the manual leaves undefined, in SR and in the stacked copy of an exception frame.
  uint32_t vector5 = listed_long(in, 0x14), vector6 = listed_long(in, 0x18);
  bool took = false;
  uint32_t sr_free = 0;
  switch (family) {
    case Family::kDivide:
      // The trap is recognised by where the suite ended up: with a handler at 0x1400, the expected
      // PC is 0x1404.
      took = want.pc - 4 == vector5;
      // Without a trap, an overflow frees N and Z, and an ordinary division has its whole SR
      // compared.
      sr_free = took ? (kSrN | kSrZ | kSrV) : (want.sr & kSrV) ? (kSrN | kSrZ) : 0;
      break;
    case Family::kDecimal: sr_free = kSrN | kSrV; break;
    case Family::kChk:
      took = want.pc - 4 == vector6;
      sr_free = took ? (kSrZ | kSrV | kSrC) : (kSrN | kSrZ | kSrV | kSrC);
      break;
    case Family::kPlain: break;
  }

  std::string out;
  static const char* const kNames[15] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                         "A0", "A1", "A2", "A3", "A4", "A5", "A6"};
  for (int i = 0; i < 15; ++i) {
    uint32_t w = i < 8 ? want.d[i] : want.a[i - 8];
    if (c.regs[i] != w) append(out, kNames[i], c.regs[i], w);
  }
  if (usp != want.usp) append(out, "USP", usp, want.usp);
  if (ssp != want.ssp) append(out, "SSP", ssp, want.ssp);
  // XOR leaves the differing bits and the mask drops the free ones: 0x2708 against 0x2700 differs
  // in N alone, which passes for kDecimal and fails for kPlain.
  if ((c.sr() ^ want.sr) & ~sr_free & 0xFFFF) append(out, "SR", c.sr(), want.sr);
  // The suite's PC is the prefetch address, 4 beyond the next instruction; a processor
  // stopped by STOP does not prefetch, and its PC is the address after the immediate.
  uint32_t pc = c.pc + ((c.attention & kAttnStopped) ? 0 : 4);
  if (pc != want.pc) append(out, "PC", pc, want.pc);

  uint32_t frame = want.ssp & 0xFFFFFF;
  for (const auto& [a, w] : want.ram) {
    uint32_t address = a & 0xFFFFFF;
    uint32_t mask = 0xFFFF;
    if (t.address_error) {
      // Status word bits 15-5, the instruction word and the stacked PC depend on prefetch.
      if (address == frame) mask = 0x001F;
      if (address == frame + 6 || address == frame + 10 || address == frame + 12) mask = 0;
    } else if (took && address == frame) {
      // A divide trap frees N, Z and V, giving a mask of 0xFFF1 for the stacked SR.
      mask = ~sr_free & 0xFFFF;
    }
    uint32_t got = ram_word(address);
    if ((got ^ w) & mask) {
      char what[32];
      std::snprintf(what, sizeof what, "[%06X]", address);
      append(out, what, got, w);
    }
  }
  return {out, cycles};
}

}  // namespace koru::sst
