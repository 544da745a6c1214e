// The register-keeping entry points of bus_preserving.h. Each saves the general registers
// an ordinary call may change (all but the result), aligns the stack as the calling
// convention wants it, and calls the slow path. The call frame information lets an
// exception raised in the slow path unwind through it.

#include "cpu/bus_preserving.h"

#if defined(__x86_64__)

// clang-format off
// rax is kept too when the entry point returns nothing.
#define KORU_ENTRY(name, setup, target, save_rax, restore_rax) \
  ".p2align 4\n"                                              \
  ".globl " name "\n"                                         \
  ".type " name ", @function\n" name                          \
  ":\n"                                                       \
  ".cfi_startproc\n"                                          \
  "pushq %rbp\n"                                              \
  ".cfi_def_cfa_offset 16\n"                                  \
  ".cfi_offset %rbp, -16\n"                                   \
  "movq %rsp, %rbp\n"                                         \
  ".cfi_def_cfa_register %rbp\n"                              \
  "andq $-16, %rsp\n" save_rax                                \
  "pushq %rcx\n"                                              \
  "pushq %rdx\n"                                              \
  "pushq %rsi\n"                                              \
  "pushq %rdi\n"                                              \
  "pushq %r8\n"                                               \
  "pushq %r9\n"                                               \
  "pushq %r10\n"                                              \
  "pushq %r11\n" setup "call " target                         \
  "\n"                                                        \
  "popq %r11\n"                                               \
  "popq %r10\n"                                               \
  "popq %r9\n"                                                \
  "popq %r8\n"                                                \
  "popq %rdi\n"                                               \
  "popq %rsi\n"                                               \
  "popq %rdx\n"                                               \
  "popq %rcx\n" restore_rax                                   \
  "leave\n"                                                   \
  ".cfi_def_cfa %rsp, 8\n"                                    \
  "ret\n"                                                     \
  ".cfi_endproc\n"                                            \
  ".size " name ", .-" name "\n"

#define KORU_READ_ENTRY(name, setup, target) KORU_ENTRY(name, setup, target, "", "")
// Sixteen bytes for rax, so that the stack stays aligned.
// The value comes in eax (esi holds the handler's history slot) and goes to the slow
// path as its second argument.
#define KORU_WRITE_ENTRY(name, target) \
  KORU_ENTRY(name, "movl %eax, %esi\n", target, "pushq %rax\npushq %rax\n", "popq %rax\npopq %rax\n")

asm(".pushsection .text\n"
    KORU_READ_ENTRY("koru_preserving_read8", "", "koru_bus_read8_slow")
    KORU_READ_ENTRY("koru_preserving_read16", "", "koru_bus_read16_slow")
    KORU_READ_ENTRY("koru_preserving_read32", "", "koru_bus_read32_slow")
    KORU_WRITE_ENTRY("koru_preserving_write8", "koru_bus_write8_slow")
    KORU_WRITE_ENTRY("koru_preserving_write16", "koru_bus_write16_slow")
    KORU_WRITE_ENTRY("koru_preserving_write32", "koru_bus_write32_slow")
    KORU_READ_ENTRY("koru_preserving_odd_read", "xorl %esi, %esi\n", "koru_address_error")
    KORU_READ_ENTRY("koru_preserving_odd_write", "movl $1, %esi\n", "koru_address_error")
    KORU_READ_ENTRY("koru_preserving_odd_program_read", "", "koru_address_error_program")
    ".popsection\n");
// clang-format on

#endif
