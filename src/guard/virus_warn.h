#pragma once
// The boot-area write guard: asks the user before a program rewrites a boot sector of a
// disk or makes the SRAM the boot device, which is how boot-sector viruses spread.

#include <string_view>

namespace koru {

// Kind of a guarded write: 0-3 the floppy drive.
enum GuardKind : int {
  kGuardHardDisk = 4,
  kGuardSramBoot = 5,
};

inline constexpr std::string_view kGuardCaption = "X68000用Virusの警告";
inline constexpr std::string_view kGuardQuestion =
    "ユーザーの意図する動作でない場合には\nウイルスの疑いがあります。\nこの書き込みを許可しますか？";
inline constexpr std::string_view kGuardSilenceLabel = "KORUの再起動まで 警告の必要は無い(許可する時)";
inline constexpr std::string_view kGuardAllowLabel = "許可する";
inline constexpr std::string_view kGuardRefuseLabel = "許可しない";

// What the guard reports for a kind of write.
std::string_view guard_text(int kind);

// Asks whether a guarded write may proceed (true) unless WARNVIRUS is 0 or the user
// silenced the guard until the program ends. Every guarded write is reported to the host.
bool guard_check(int kind);

}  // namespace koru
