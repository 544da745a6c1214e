// The dispatch table's storage, new_ind, and build_dispatch, which runs every family's
// builder over the 65536 opcodes.

#include "cpu/mc68_ini.h"

#include <cstdio>
#include <cstring>

#include "cpu/mc68_etc.h"
#include "cpu/mc68_next.h"
#include "machine/cpu_state.h"

namespace koru {

// Fills the table through which each opcode reaches its handler, and answers queries on it. A
// build points every slot at op_illegal, then the family builders claim theirs through new_ind.
// Queries compare with op_illegal, so they mean something only after a build.
DispatchTable _tta;
uint32_t opcode_counts[65536];
uint16_t flag_table[65536];

namespace {

std::string g_diagnostics;
CpuTiming g_timing = CpuTiming::kChip;
bool g_built = false;

// The default record: illegal instruction, line A or line F.
uint32_t op_illegal(uint64_t, TraceSlot* slot, uint64_t handed_pc) {
  enter_handler(slot, handed_pc);
  return illegal_instruction();
}

void build_flag_table() {
  for (uint32_t i = 0; i < 65536; ++i) {
    // Overflow moves from bit 11 to 1, sign from 7 to 3, zero from 6 to 2: 0x0881 gives N, V and
    // C, 0x0B.
    uint32_t nzvc = (i & 1) + ((i >> 10) & 2) + ((i >> 4) & 8) + ((i >> 4) & 4);
    uint32_t x = (i & 1) ? kSrX : 0;
    flag_table[i] = static_cast<uint16_t>(nzvc | x << 8);
  }
}

}  // namespace

OpRecord& new_ind(uint32_t opcode, OpHandler handler, uint8_t cost) {
  opcode &= 0xFFFF;
  uint32_t slot = host_order(opcode);
  if (_tta.handler[slot] != op_illegal) {
    char line[48];
    std::snprintf(line, sizeof line, "new_ind overlap _tta[%X]!\n", opcode);
    g_diagnostics += line;
  }
  _tta.handler[slot] = handler;
  OpRecord& r = _tta.record[slot];
  r = OpRecord{};
  r.cost = cost;
  return r;
}

bool has_instruction(uint32_t opcode) { return _tta.handler[host_order(opcode & 0xFFFF)] != op_illegal; }

OpHandler form_handler(uint32_t opcode) {
  opcode &= 0xFFFF;
  // 0x6705 becomes 0x6702, not 0x6700, whose zero displacement byte selects the word form.
  if ((opcode & 0xF001) == 0x6001) opcode = (opcode & 0xFF00) | 0x02;  // Bcc.S, BRA.S, BSR.S
  return _tta.handler[host_order(opcode)];
}

const std::string& build_diagnostics() { return g_diagnostics; }

namespace {

void build_records() {
  g_diagnostics.clear();
  // Must precede the builders: on a rebuild, handlers left in place would each be reported as an
  // overlap.
  for (uint32_t op = 0; op < 65536; ++op) {
    _tta.handler[op] = op_illegal;
    _tta.record[op] = OpRecord{};
  }
  build_movement();
  build_arithmetic();
  build_logic();
  build_bit();
  build_shift();
  build_rotate();
  build_multiply();
  build_control();
  build_line_f();
  build_flag_table();
}

}  // namespace

void build_dispatch() {
  std::memset(opcode_counts, 0, sizeof opcode_counts);
  for (DisasmRoutine& d : _tta.disasm) d = nullptr;
  build_records();
  g_built = true;
}

CpuTiming cpu_timing() { return g_timing; }

void set_cpu_timing(CpuTiming timing) {
  if (timing != CpuTiming::kChip && timing != CpuTiming::kFlat) timing = CpuTiming::kChip;
  if (timing == g_timing) return;
  g_timing = timing;
  // Before the first build the choice is only stored; build_dispatch applies it later.
  // build_records leaves opcode_counts and disasm alone, so both survive a change.
  if (g_built) build_records();
}

}  // namespace koru
