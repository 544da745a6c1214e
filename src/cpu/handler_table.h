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
template <OpBody H>
constexpr OpHandler handler() {
  return &threaded<H>;
}

// The registered form of a handler H that returns the record's cost on every path, when
// that cost is K for every opcode registered with it: the threaded tail counts down K as
// a constant instead of loading it from the record. The record keeps its cost all the same.
// H is inlined whatever its size: the chip's and the flat instance of a mode may both call it.
template <OpBody H, uint32_t K>
[[gnu::flatten]] uint32_t threaded_cost(uint64_t index, TraceSlot* slot, uint64_t handed_pc) {
  enter_handler(slot, handed_pc);
  H(_tta.record[index]);
  if constexpr (KORU_THREADED_DISPATCH) {
    // A body of this kind opens no history slot of its own.
    return continue_at(K, slot, machine.cpu.pc);
  } else {
    return K;
  }
}

template <OpBody H, uint32_t K>
constexpr OpHandler handler_with_cost() {
  return &threaded_cost<H, K>;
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
  constexpr OpBody operator()(auto dst) const { return Pick{}(std::integral_constant<int, Src>{}, dst); }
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

template <const auto& Costs, typename Cost>
struct CostFrom {
  constexpr uint32_t operator()(auto m) const { return Cost{}(Costs, m); }
};

template <uint16_t Class, typename Pick, typename Cost, int M>
constexpr OpHandler costed_entry() {
  if constexpr (ea_valid(Class, M)) {
    constexpr std::integral_constant<int, M> m{};
    return handler_with_cost<Pick{}(m), Cost{}(m)>();
  } else {
    return nullptr;
  }
}

template <uint16_t Class, typename Pick, typename Cost, std::size_t... M>
constexpr ModeTable costed_table(std::index_sequence<M...>) {
  return {costed_entry<Class, Pick, Cost, static_cast<int>(M)>()...};
}

// The costed destination table of one source mode, as SourceRow.
template <uint16_t SrcClass, uint16_t DstClass, typename Pick, typename Cost, int Src>
struct CostedRow {
  constexpr OpBody operator()(auto dst) const { return Pick{}(std::integral_constant<int, Src>{}, dst); }
  struct RowCost {
    constexpr uint32_t operator()(auto dst) const { return Cost{}(std::integral_constant<int, Src>{}, dst); }
  };
  static constexpr ModeTable table() {
    if constexpr (ea_valid(SrcClass, Src)) {
      return costed_table<DstClass, CostedRow, RowCost>(std::make_index_sequence<16>{});
    } else {
      return ModeTable{};
    }
  }
};

template <uint16_t SrcClass, uint16_t DstClass, typename Pick, typename Cost, std::size_t... Src>
constexpr std::array<ModeTable, 16> costed_pair_table(std::index_sequence<Src...>) {
  return {CostedRow<SrcClass, DstClass, Pick, Cost, static_cast<int>(Src)>::table()...};
}

template <const auto& Costs, typename Cost>
struct PairCostFrom {
  constexpr uint32_t operator()(auto a, auto b) const { return Cost{}(Costs, a, b); }
};

}  // namespace handler_table_detail

// table[m] = handler<pick(m)>() for every mode index m in Class. `pick` is a lambda
// without captures taking the mode as a std::integral_constant:
//   by_valid_mode<kClassData>([](auto m) { return &op_chk<m()>; })
template <uint16_t Class, typename Pick>
constexpr ModeTable by_valid_mode(Pick) {
  return handler_table_detail::valid_table<Class, Pick>(std::make_index_sequence<16>{});
}

// by_valid_mode for a handler whose cost is always the record's, with the cost of each mode
// from the family's chip and flat cost tables as constants: `cost(costs, m)` gives it for
// a table and a mode (a lambda without captures), and the table of the timing in force is
// returned. Each instance serves the opcodes of one mode and size, as the plain table's.
//   by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
//       [](auto m) { return &op_clr<S, m()>; }, [](const auto& c, auto m) { return cost_of(c.clear, S, m()); })
template <uint16_t Class, const auto& Chip, const auto& Flat, typename Pick, typename Cost>
ModeTable by_valid_mode_timed(Pick, Cost) {
  static constexpr ModeTable kChip =
      handler_table_detail::costed_table<Class, Pick, handler_table_detail::CostFrom<Chip, Cost>>(
          std::make_index_sequence<16>{});
  static constexpr ModeTable kFlat =
      handler_table_detail::costed_table<Class, Pick, handler_table_detail::CostFrom<Flat, Cost>>(
          std::make_index_sequence<16>{});
  return chip_timing() ? kChip : kFlat;
}

// Two modes (source and destination): table[src][dst], empty outside the two classes.
template <uint16_t SrcClass, uint16_t DstClass, typename Pick>
constexpr std::array<ModeTable, 16> by_valid_mode_pair(Pick) {
  return handler_table_detail::pair_table<SrcClass, DstClass, Pick>(std::make_index_sequence<16>{});
}

// by_valid_mode_pair with the costs as constants, as by_valid_mode_timed: `cost(costs, a, b)`
// gives the cost of the two modes for a cost table.
template <uint16_t SrcClass, uint16_t DstClass, const auto& Chip, const auto& Flat, typename Pick, typename Cost>
const std::array<ModeTable, 16>& by_valid_mode_pair_timed(Pick, Cost) {
  static constexpr std::array<ModeTable, 16> kChip =
      handler_table_detail::costed_pair_table<SrcClass, DstClass, Pick, handler_table_detail::PairCostFrom<Chip, Cost>>(
          std::make_index_sequence<16>{});
  static constexpr std::array<ModeTable, 16> kFlat =
      handler_table_detail::costed_pair_table<SrcClass, DstClass, Pick, handler_table_detail::PairCostFrom<Flat, Cost>>(
          std::make_index_sequence<16>{});
  return chip_timing() ? kChip : kFlat;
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
