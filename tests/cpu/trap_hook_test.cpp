// IOCS calls and the sound driver's TRAP #2 served on the host, the settings that fill
// the hook tables, and the DOS-call opcodes.
//
// trap_instruction() is called the way the TRAP handler calls it: pc already past the
// opcode at kCode.

#include <gtest/gtest.h>

#include <string>

#include "cpu/mc68_etc.h"
#include "platform/front_end.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kTrapEnd = 0x1002;  // pc after a TRAP at kCode
constexpr uint32_t kIocsHandler = 0x5000;
constexpr uint32_t kTrap2Handler = 0x5200;
constexpr uint32_t kLineFHandler = 0x5400;

// What the doubles saw, in order: 'p' prehook, 't' text injection, 'h' hook.
std::string g_events;
uint32_t g_hook_d0;

void prehook_double() { g_events += 'p'; }
void type_ahead_double() { g_events += 't'; }
void hook_double() {
  g_events += 'h';
  g_hook_d0 = machine.cpu.regs[0];
}
void other_hook_double() { g_events += 'o'; }

bool g_bridge_serves;
bool bridge_double() {
  g_events += 'b';
  return g_bridge_serves;
}

// The numbers the tests register; unregistered again after each test.
constexpr uint32_t kRegistered[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x30, 0x46, 0x60, 0x62, 0x64, 0x66};

class TrapHookTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    g_events.clear();
    g_hook_d0 = 0;
    g_bridge_serves = false;
    saved_type_ahead_ = replace_type_ahead(type_ahead_double);
    cpu().pc = kTrapEnd;
    poke32(kVectorTrap0 + 4 * 15, kIocsHandler);
    poke32(kVectorTrap0 + 4 * 2, kTrap2Handler);
    poke32(kVectorLineF, kLineFHandler);
  }
  void TearDown() override {
    replace_type_ahead(saved_type_ahead_);
    set_trap2_bridge(nullptr);
    for (uint32_t f : kRegistered) register_iocs_service(f, nullptr);
    register_iocs_prehook(0x67, nullptr);
    clear_trap_hooks();
    CpuTest::TearDown();
  }

  // TRAP #n expected to take its exception: returns whether it did.
  bool traps(uint32_t n) {
    cpu().trace_cur->code = trace_code(kTraceFetch);
    trap_instruction(n);
    return trace_kind(cpu().trace_cur->code) == kTraceException;
  }

  void expect_exception_after_trap(uint32_t handler) {
    EXPECT_EQ(cpu().pc, handler);
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(peek32(kStack - 4), kTrapEnd);
  }

  TrapHook saved_type_ahead_ = nullptr;
};

TEST_F(TrapHookTest, HookServesTheCallOnTheHost) {
  iocs_prehooks[0x46] = prehook_double;
  iocs_hooks[0x46] = hook_double;
  d(0) = 0xABCD0046;  // only the low byte selects the call
  uint32_t index = cpu().trace_index();

  EXPECT_EQ(trap_instruction(15), 78u);

  EXPECT_EQ(g_events, "pth");
  EXPECT_EQ(g_hook_d0, 0xABCD0046u);
  EXPECT_EQ(cpu().pc, kTrapEnd);
  EXPECT_EQ(a(7), kStack);
  const TraceEntry e = cpu().history(index + 1);
  EXPECT_EQ(e.kind, kTraceHostCall);
  EXPECT_EQ(e.pc, kTrapEnd);
  EXPECT_EQ(e.value, 0x46u);
}

TEST_F(TrapHookTest, TextInjectionAdvancesBeforeEveryCallButKeySense) {
  struct Case {
    uint32_t f;
    bool hooked;
    const char* events;
  } cases[] = {
      {0x00, true, "th"},
      {0x01, true, "h"},
      {0x01, false, ""},
      {0x20, false, "t"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.f);
    clear_trap_hooks();
    g_events.clear();
    cpu().pc = kTrapEnd;
    a(7) = kStack;
    if (t.hooked) iocs_hooks[t.f] = hook_double;
    d(0) = t.f;
    EXPECT_EQ(traps(15), !t.hooked);
    EXPECT_EQ(g_events, t.events);
  }
}

TEST_F(TrapHookTest, UnhookedCallReachesTheRom) {
  iocs_prehooks[0x20] = prehook_double;
  iocs_hooks[0x21] = hook_double;
  d(0) = 0x20;
  ASSERT_TRUE(traps(15));
  expect_exception_after_trap(kIocsHandler);
  EXPECT_EQ(g_events, "pt");  // the prehook runs whether or not the call is served
}

TEST_F(TrapHookTest, OtherTrapsTakeTheirVector) {
  for (uint32_t n : {0u, 1u, 3u, 14u}) {
    SCOPED_TRACE(n);
    cpu().pc = kTrapEnd;
    a(7) = kStack;
    poke32(kVectorTrap0 + 4 * n, 0x6000 + 0x10 * n);
    d(0) = 0x46;
    iocs_hooks[0x46] = hook_double;
    ASSERT_TRUE(traps(n));
    expect_exception_after_trap(0x6000 + 0x10 * n);
  }
  EXPECT_EQ(g_events, "");
}

TEST_F(TrapHookTest, SoundTrapGoesToTheBridgeWhenItServes) {
  EXPECT_TRUE(traps(2));  // no bridge
  expect_exception_after_trap(kTrap2Handler);

  set_trap2_bridge(bridge_double);
  cpu().pc = kTrapEnd;
  a(7) = kStack;
  EXPECT_TRUE(traps(2));  // the bridge declines
  expect_exception_after_trap(kTrap2Handler);

  g_bridge_serves = true;
  cpu().pc = kTrapEnd;
  a(7) = kStack;
  EXPECT_EQ(trap_instruction(2), 78u);
  EXPECT_EQ(cpu().pc, kTrapEnd);
  EXPECT_EQ(g_events, "bb");
}

TEST_F(TrapHookTest, KeySettingSwitchesTheKeyboardServices) {
  for (uint32_t f = 0x00; f <= 0x04; ++f) ASSERT_TRUE(register_iocs_service(f, hook_double));
  iocs_hooks[0x05] = other_hook_double;  // outside the keyboard services: cleared by the setting
  iocs_prehooks[0x0E] = prehook_double;

  machine.options.key = 0;
  apply_key_setting();
  for (uint32_t f = 0x00; f <= 0x07; ++f) EXPECT_EQ(iocs_hooks[f], f <= 0x04 ? hook_double : nullptr) << f;
  for (uint32_t f = 0x00; f <= 0x0F; ++f) {
    bool refreshes = f == 0x03 || f == 0x06 || f == 0x07 || f == 0x0D;
    EXPECT_EQ(iocs_prehooks[f] != nullptr, refreshes) << f;
  }
  front_end().panel_refresh_countdown = 0;
  iocs_prehooks[0x0D]();
  EXPECT_EQ(front_end().panel_refresh_countdown, 2u);

  machine.options.key = 1;
  apply_key_setting();
  for (uint32_t f = 0x00; f <= 0x0F; ++f) {
    EXPECT_EQ(iocs_hooks[f], nullptr) << f;
    EXPECT_EQ(iocs_prehooks[f], nullptr) << f;
  }
  d(0) = 0x00;
  EXPECT_TRUE(traps(15));
  expect_exception_after_trap(kIocsHandler);
}

TEST_F(TrapHookTest, AdpcmServicesFollowTheSoundLibrary) {
  for (uint32_t f : {0x60u, 0x62u, 0x64u, 0x66u}) ASSERT_TRUE(register_iocs_service(f, hook_double));
  ASSERT_TRUE(register_iocs_prehook(0x67, prehook_double));
  iocs_hooks[0x61] = other_hook_double;

  machine.options.fmpcm8 = 1;
  EXPECT_TRUE(apply_adpcm_hooks(true));
  for (uint32_t f = 0x60; f <= 0x66; ++f) EXPECT_EQ(iocs_hooks[f], f % 2 == 0 ? hook_double : nullptr) << f;
  EXPECT_EQ(iocs_prehooks[0x67], prehook_double);

  EXPECT_FALSE(apply_adpcm_hooks(false));
  for (uint32_t f = 0x60; f <= 0x66; ++f) EXPECT_EQ(iocs_hooks[f], nullptr) << f;
  EXPECT_EQ(iocs_prehooks[0x67], nullptr);
  d(0) = 0x66;
  EXPECT_TRUE(traps(15));

  machine.options.fmpcm8 = 0;
  EXPECT_FALSE(apply_adpcm_hooks(true));
  EXPECT_EQ(iocs_hooks[0x60], nullptr);
}

TEST_F(TrapHookTest, RegistrationFillsOnlyHostServedCalls) {
  // Disk and RS-232C services are in the live table as soon as they register.
  EXPECT_TRUE(register_iocs_service(0x46, hook_double));
  EXPECT_TRUE(register_iocs_service(0x30, other_hook_double));
  EXPECT_EQ(iocs_hooks[0x46], hook_double);
  EXPECT_EQ(iocs_hooks[0x30], other_hook_double);
  // Keyboard services wait for the setting.
  EXPECT_TRUE(register_iocs_service(0x00, hook_double));
  EXPECT_EQ(iocs_hooks[0x00], nullptr);

  for (uint32_t f : {0x05u, 0x20u, 0x36u, 0x50u, 0x61u, 0x67u}) {
    EXPECT_FALSE(register_iocs_service(f, hook_double)) << f;
    EXPECT_EQ(iocs_hooks[f], nullptr) << f;
  }
  EXPECT_FALSE(register_iocs_service(0x146, hook_double));  // not a function number
  EXPECT_FALSE(register_iocs_prehook(0x03, prehook_double));
}

TEST_F(TrapHookTest, DosCallOpcodesTakeLineF) {
  for (uint16_t opcode : {0xFF00, 0xFF09, 0xFFFF}) {
    SCOPED_TRACE(opcode);
    load(kCode, {opcode});
    cpu().pc = kCode;
    a(7) = kStack;
    step();
    EXPECT_EQ(cpu().pc, kLineFHandler);
    EXPECT_EQ(peek32(kStack - 4), kCode);
  }
}

}  // namespace
}  // namespace koru::test

namespace koru::test {
namespace {

// Through the TRAP instruction itself: the served call costs 78 cycles plus whatever the
// service adds, and the loop goes on after the TRAP.
TEST_F(TrapHookTest, TrapOpcodeServedWithoutException) {
  iocs_hooks[0x46] = [] { machine.queue.cycles_executed += 1000; };
  load(kCode, {0x4E4F, 0x7001});
  cpu().pc = kCode;
  d(0) = 0x46;
  EXPECT_EQ(step(), 78u + 1000u);
  EXPECT_EQ(cpu().pc, kCode + 2);
  EXPECT_EQ(a(7), kStack);
  step();
  EXPECT_EQ(d(0), 1u);  // the MOVEQ after the TRAP ran
}

}  // namespace
}  // namespace koru::test
