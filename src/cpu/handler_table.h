#pragma once
// What every builder uses to fill the dispatch table: the threaded tail, tables of
// handler instances over the addressing modes a class allows, and the registration of a
// handler for every EA field of those modes.
//
// The threaded tail has one rule and one place. Every instruction handler a builder
// registers runs threaded (threaded<H>, mc68_next.h): it accounts for its own cost and
// goes straight on to the next instruction while nothing needs the loop. handler<H>()
// below is where the tail is applied, and the mode tables apply it through it; no
// builder names threaded<> itself. The only handler without it is the default record
// (op_illegal), which always raises an exception.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "cpu/m6a_acc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {

// The registered form of handler H: H with the threaded tail.
template <OpHandler H>
constexpr OpHandler handler() {
  return &threaded<H>;
}

// Handlers by mode index, indexable by any index an EA field gives (0-14; 15 unused):
// nullptr where the class allows no mode, so no handler is instantiated for a mode it
// cannot serve.
using ModeTable = std::array<OpHandler, 16>;

namespace handler_table_detail {

template <uint16_t Class, typename Pick, int M>
constexpr OpHandler valid_entry() {
  if constexpr (ea_valid(Class, M)) {
    return handler<Pick{}(std::integral_constant<int, M>{})>();
  } else {
    return nullptr;
  }
}

template <uint16_t Class, typename Pick, std::size_t... M>
constexpr ModeTable valid_table(std::index_sequence<M...>) {
  return {valid_entry<Class, Pick, static_cast<int>(M)>()...};
}

// The destination table of one source mode (an empty table for a source outside SrcClass).
template <uint16_t SrcClass, uint16_t DstClass, typename Pick, int Src>
struct SourceRow {
  constexpr OpHandler operator()(auto dst) const { return Pick{}(std::integral_constant<int, Src>{}, dst); }
  static constexpr ModeTable table() {
    if constexpr (ea_valid(SrcClass, Src)) {
      return valid_table<DstClass, SourceRow>(std::make_index_sequence<16>{});
    } else {
      return ModeTable{};
    }
  }
};

template <uint16_t SrcClass, uint16_t DstClass, typename Pick, std::size_t... Src>
constexpr std::array<ModeTable, 16> pair_table(std::index_sequence<Src...>) {
  return {SourceRow<SrcClass, DstClass, Pick, static_cast<int>(Src)>::table()...};
}

}  // namespace handler_table_detail

// table[m] = handler<pick(m)>() for every mode index m in Class. `pick` is a lambda
// without captures taking the mode as a std::integral_constant:
//   by_valid_mode<kClassData>([](auto m) { return &op_chk<m()>; })
template <uint16_t Class, typename Pick>
constexpr ModeTable by_valid_mode(Pick) {
  return handler_table_detail::valid_table<Class, Pick>(std::make_index_sequence<16>{});
}

// Two modes (source and destination): table[src][dst], empty outside the two classes.
template <uint16_t SrcClass, uint16_t DstClass, typename Pick>
constexpr std::array<ModeTable, 16> by_valid_mode_pair(Pick) {
  return handler_table_detail::pair_table<SrcClass, DstClass, Pick>(std::make_index_sequence<16>{});
}

// ---- cycle costs ----

// The cycle costs of one instruction form: [byte, word, long] with a register operand
// (Dn or An) and with a memory operand (immediate included). `ea` says what the memory
// cost adds: nothing, the operand's byte/word EA time whatever the size (the flat tables
// of earlier versions), or the EA time of the operand's size (the chip). `imm` is added
// for an immediate operand (the chip's long forms spend 2 cycles more on one). Each
// family keeps a table of these beside its builder, the chip's costs and the flat ones
// side by side.
inline constexpr uint8_t kNoEa = 0;
inline constexpr uint8_t kWordEa = 1;
inline constexpr uint8_t kSizedEa = 2;
struct FormCost {
  uint8_t reg[3];
  uint8_t mem[3];
  uint8_t ea = kNoEa;
  uint8_t imm[3] = {};
};

constexpr int size_index(int size) { return size == 1 ? 0 : size == 2 ? 1 : 2; }
constexpr bool register_direct(int mode) { return mode == kEaDn || mode == kEaAn; }

// The cost of a form of `size` bytes with its operand in `mode`.
constexpr uint8_t cost_of(const FormCost& c, int size, int mode) {
  int i = size_index(size);
  if (register_direct(mode)) return c.reg[i];
  int ea = c.ea == kWordEa ? kEaTime[mode] : c.ea == kSizedEa ? ea_time(size, mode) : 0;
  return static_cast<uint8_t>(c.mem[i] + ea + (mode == kEaImm ? c.imm[i] : 0));
}

// The chip's cost or the flat one, as the timing setting chooses.
template <typename T>
inline const T& timed(const T& chip, const T& flat) {
  return chip_timing() ? chip : flat;
}

// A table with only the modes of `cls` left.
constexpr ModeTable restrict_to(uint16_t cls, ModeTable t) {
  for (int m = 0; m < 16; ++m) {
    if (!ea_valid(cls, m)) t[m] = nullptr;
  }
  return t;
}

// ---- registration ----

struct NoFill {
  void operator()(OpRecord&, int) const {}
};

// Registers handlers[mode] as opcode base | field for every EA field (0-63) whose mode
// has a handler: the cost from cost_of(mode), ea_reg the register the field names, reg
// the record's other register; fill(record, mode) sets what else the handler reads.
template <typename CostOf, typename Fill = NoFill>
void register_modes(uint32_t base, const ModeTable& handlers, CostOf cost_of, uint8_t reg = 0, Fill fill = {}) {
  for (uint32_t field = 0; field < 64; ++field) {
    int mode = ea_index(field);
    if (!handlers[mode]) continue;
    OpRecord& r = new_ind(base | field, handlers[mode], static_cast<uint8_t>(cost_of(mode)));
    r.ea_reg = ea_register(field);
    r.reg = reg;
    fill(r, mode);
  }
}

}  // namespace koru
