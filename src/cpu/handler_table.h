#pragma once
// Tables of handler instances over mode indices. A builder decodes an opcode's EA fields
// to mode indices and picks the template instance written for exactly those modes.

#include <array>
#include <cstddef>
#include <utility>

#include "cpu/m6a_acc.h"
#include "cpu/mc68_ini.h"

namespace koru {

// One handler per mode index: table[m] = &H<m> for a handler template H over one mode.
// Usage: mode_table<...>(std::make_index_sequence<kEaModeCount>{}, [](auto m) { return &h<S, m()>; })
template <typename Pick, std::size_t... M>
constexpr std::array<OpHandler, sizeof...(M)> mode_table(std::index_sequence<M...>, Pick pick) {
  return {pick(std::integral_constant<int, static_cast<int>(M)>{})...};
}

template <typename Pick>
constexpr std::array<OpHandler, kEaModeCount> by_mode(Pick pick) {
  return mode_table(std::make_index_sequence<kEaModeCount>{}, pick);
}

// Two mode indices (source and destination): table[src][dst].
template <typename Pick, std::size_t... Src>
constexpr std::array<std::array<OpHandler, kEaModeCount>, sizeof...(Src)> mode_pair_table(std::index_sequence<Src...>,
                                                                                          Pick pick) {
  return {by_mode([pick](auto dst) { return pick(std::integral_constant<int, static_cast<int>(Src)>{}, dst); })...};
}

template <typename Pick>
constexpr std::array<std::array<OpHandler, kEaModeCount>, kEaModeCount> by_mode_pair(Pick pick) {
  return mode_pair_table(std::make_index_sequence<kEaModeCount>{}, pick);
}

}  // namespace koru
