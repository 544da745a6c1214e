// The console debugger's commands, driven through a scripted console.

#include "debugger/debugger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/init.h"
#include "app/koru_dlg.h"
#include "cpu/mc68_ini.h"
#include "debugger/acc_break.h"
#include "debugger/comment_list.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

// The programs run from the IPL ROM's entry 0xFF0010 (supervisor mode, SSP 0x2000).

// Two calls of a subroutine, then an idle loop.
const std::vector<uint16_t> kCalls = {
    0x7001,          // FF0010 moveq   #1,d0
    0x6100, 0x000A,  // FF0012 bsr.w   FF001E
    0x7402,          // FF0016 moveq   #2,d2
    0x6100, 0x0004,  // FF0018 bsr.w   FF001E
    0x60FE,          // FF001C bra.s   *
    0x5281,          // FF001E addq.l  #1,d1
    0x4E71,          // FF0020 nop
    0x4E75,          // FF0022 rts
};

// Two word reads of 0x1000, the second one while a watch countdown from the first runs.
const std::vector<uint16_t> kReads = {
    0x3038, 0x1000,  // FF0010 move.w  $1000.w,d0
    0x7001,          // FF0014 moveq   #1,d0
    0x3238, 0x1000,  // FF0016 move.w  $1000.w,d1
    0x7003,          // FF001A moveq   #3,d0
    0x7004,          // FF001C moveq   #4,d0
    0x7005,          // FF001E moveq   #5,d0
    0x7006,          // FF0020 moveq   #6,d0
    0x60FE,          // FF0022 bra.s   *
};

// A palette register read, then an MFP read and write.
const std::vector<uint16_t> kDeviceAccesses = {
    0x3039, 0x00E8, 0x2000,  // FF0010 move.w  $E82000,d0
    0x1039, 0x00E8, 0x8001,  // FF0016 move.b  $E88001,d0
    0x13C0, 0x00E8, 0x8003,  // FF001C move.b  d0,$E88003
    0x60FE,                  // FF0022 bra.s   *
};

// Counts in D0 for ever.
const std::vector<uint16_t> kCounter = {
    0x5280,  // FF0010 addq.l  #1,d0
    0x60FC,  // FF0012 bra.s   FF0010
};

// Builds "not.l d0; rts" in RAM (the not.l word occurs nowhere in the ROM) and calls it.
const std::vector<uint16_t> kRamCall = {
    0x303C, 0x4681,  // FF0010 move.w  #$4681,d0
    0x5340,          // FF0014 subq.w  #1,d0
    0x31C0, 0x1000,  // FF0016 move.w  d0,$1000.w
    0x323C, 0x4E75,  // FF001A move.w  #$4E75,d1
    0x31C1, 0x1002,  // FF001E move.w  d1,$1002.w
    0x4EB8, 0x1000,  // FF0022 jsr     $1000.w
    0x60FE,          // FF0026 bra.s   *
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A disassembly line as the debugger shows it: the field from column 0 (address and
// words, or a history annotation after the address), the marker in column 30 and the
// instruction from column 32.
std::string code(const std::string& field, char mark, const std::string& text) {
  std::string line = field;
  line.resize(30, ' ');
  line += mark;
  line += ' ';
  return line + text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DebuggerTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::memset(opcode_counts, 0, sizeof opcode_counts);
  }
  void TearDown() override {
    free_comment_list();
    MachineTest::TearDown();
  }

  // Runs a debugger session on `program` with the input lines; returns the reply to each
  // line, split into lines.
  std::vector<std::vector<std::string>> session(const std::vector<uint16_t>& program,
                                                const std::vector<std::string>& input) {
    folder.install_roms(program);
    host.console = FakeHost::ScriptConsole{};
    host.console.input = input;
    run_debugger(host);
    std::vector<std::vector<std::string>> out;
    for (const std::string& r : replies()) out.push_back(lines_of(r));
    return out;
  }

  // The text after each prompt up to the next one. Every reply is empty or ends with a
  // line end, and none begins with the prompt character.
  std::vector<std::string> replies() const {
    std::vector<std::string> out;
    const std::string& text = host.console.output;
    size_t at = text.find("Ok\n");
    if (at == std::string::npos) return out;
    at += 3;
    while (at < text.size() && text[at] == '>') {
      ++at;
      size_t next = at < text.size() && text[at] == '>' ? at : text.find("\n>", at);
      size_t end = next == std::string::npos ? text.size() : next == at ? at : next + 1;
      out.push_back(text.substr(at, end - at));
      at = end;
    }
    return out;
  }

  void write_comment_list(const std::string& text) {
    folder.write("comment.lst", std::vector<uint8_t>(text.begin(), text.end()));
  }

  StartFolder folder;
};

const std::vector<std::string> kHelpLines = {
    "?        ( デバッガヘルプ",
    "exit     (デバッガの終了",
    "ba st,ed (set break アクセスブレーク。範囲指定",
    "br st,ed (set break リードブレーク。範囲指定",
    "bw st,ed (set break ライトブレーク。範囲指定",
    "bd delay (ブレーク後の遅延設定",
    "bc       (アクセスブレークを解除",
    "b        (アクセスブレークの設定を表示",
    "ds st,ed (メモリ表示 db/dw/dl 0,ffffff",
    "r        (レジスタ表示モード切り替え",
    "r rn,num (レジスタの値を変更",
    "         (rn: d0-d7 a0-a7 pc sr ssp usp",
    "s st     (step from st ",
    "s        (step",
    "g        (run ",
    "u adr    (run until adr ",
    "n        (run until rts/rtr/rte",
    "l st,num (逆アセンブル表示",
    "h        (pc 実行履歴表示",
    "is st,ed (ioアクセスの記録範囲を設定",
    "i        (ioアクセス履歴表示",
    "f        (ログファイルモード設定",
    "t        (インストラクション実行頻度表示",
    "tc       (実行頻度表を初期化する",
    "st,ed    (a range whose end ed is below its start st is an error; addresses are 24 bits",
    "\\n       (repeat",
};

TEST_F(DebuggerTest, BannerAndHelpOnTheFirstEnter) {
  auto r = session(kCalls, {"", "?", "xyz", "exit", "r"});
  EXPECT_TRUE(host.console.output.starts_with("-- KORU DEBUGGER --\n initialize.....Ok\n>"));
  ASSERT_EQ(r.size(), 4u);  // the line after "exit" is not read
  EXPECT_EQ(r[0], kHelpLines);
  EXPECT_EQ(r[1], kHelpLines);
  EXPECT_TRUE(r[2].empty());  // an unknown first letter is ignored
  EXPECT_TRUE(r[3].empty());
  EXPECT_EQ(host.console.next, 4u);
  EXPECT_EQ(front_end().machine_active, 0u);
  EXPECT_FALSE(debugger_running());
}

TEST_F(DebuggerTest, EndOfInputEndsTheDebuggerLikeExit) {
  auto r = session(kCalls, {"r"});
  EXPECT_EQ(r.size(), 2u);
  EXPECT_EQ(front_end().machine_active, 0u);
  EXPECT_FALSE(debugger_running());
  EXPECT_TRUE(std::filesystem::exists(folder.file("access.dat")));  // the machine was shut down
  EXPECT_TRUE(std::filesystem::exists(folder.file("X68.CFG")));     // and the settings saved
}

TEST_F(DebuggerTest, FailedStartUpShowsNoPrompt) {
  host.console.input = {"r"};
  EXPECT_FALSE(run_debugger(host));  // no ROM images in the folder
  EXPECT_EQ(host.console.output, "-- KORU DEBUGGER --\n initialize...");
  EXPECT_EQ(host.console.next, 0u);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(front_end().machine_active, 0u);
  EXPECT_TRUE(std::filesystem::exists(folder.file("X68.CFG")));  // the settings are saved all the same
}

TEST_F(DebuggerTest, CommandWhileRunningOnlyWritesTheRegisterDump) {
  struct ReenteringHost : FakeHost {
    void raise_main_window() override { run_debugger(*this); }  // the menu's command 1000
  } reentering;
  folder.install_roms(kCalls);
  reentering.console.input = {"n"};
  set_host(&reentering);
  run_debugger(reentering);
  EXPECT_TRUE(std::filesystem::exists(folder.file("register.log")));
  const std::string& out = reentering.console.output;
  EXPECT_EQ(out.find("-- KORU DEBUGGER --"), out.rfind("-- KORU DEBUGGER --"));
  EXPECT_NE(out.find("break!"), std::string::npos);
}

TEST_F(DebuggerTest, RegisterDisplayAndChanges) {
  auto r = session({0x027C, 0xDFFF, 0x60FE},  // andi.w #$DFFF,sr: to user mode
                   {"r", "r d9,5", "r a8,5", "r d3,12345678", "r A2,FFE", "r pc,ff0010", "r", "r a7,3000", "s", "r"});
  const std::string d_zero = " D[00000000 00000000 00000000 00000000 - 00000000 00000000 00000000 00000000 ";
  const std::string a_zero = " A[00000000 00000000 00000000 00000000 - 00000000 00000000 00000000 00002000 ";
  const std::vector<std::string> initial = {" PC[00FF0010] SR[2700]     SSP[00002000] USP[00002000]", d_zero, a_zero};
  EXPECT_EQ(r[0], initial);
  // A register number above 7 is an error and changes nothing.
  EXPECT_EQ(r[1], (std::vector<std::string>{" unknown register 'd9'"}));
  EXPECT_EQ(r[2], (std::vector<std::string>{" unknown register 'a8'"}));
  EXPECT_EQ(r[3][1], " D[00000000 00000000 00000000 12345678 - 00000000 00000000 00000000 00000000 ");
  EXPECT_EQ(r[4][2], " A[00000000 00000000 00000FFE 00000000 - 00000000 00000000 00000000 00002000 ");
  EXPECT_EQ(r[5][0], initial[0]);
  EXPECT_TRUE(r[6].empty());  // the second "r" switches the display off
  // In user mode A7 is the user stack pointer and SSP the saved supervisor one.
  ASSERT_EQ(r[9].size(), 3u);
  EXPECT_EQ(r[9][0], " PC[00FF0014] SR[0700]     SSP[00003000] USP[00002000]");
  EXPECT_EQ(r[9][2], " A[00000000 00000000 00000FFE 00000000 - 00000000 00000000 00000000 00002000 ");
}

TEST_F(DebuggerTest, StepShowsTheHistoryEntryAndTheNextInstruction) {
  auto r = session(kCalls, {"s", "r", "", " ", "s ff0016", "h 1"});
  EXPECT_EQ(r[0], (std::vector<std::string>{
                      "[ 0] " + code("0FF0010", '*', "moveq   #$00000001,D0"),
                      code("0FF0012 6100 000A", '@', "bsr.w   $FF001E"),
                  }));
  // The empty line repeats "r", which switches the display off again; a line starting
  // with a blank steps.
  EXPECT_TRUE(r[2].empty());
  EXPECT_EQ(r[3], (std::vector<std::string>{
                      "[ 0] " + code("0FF0012", '*', "bsr.w   $FF001E"),
                      code("0FF001E 5281", '@', "addq.l  #$1,D1"),
                  }));
  EXPECT_EQ(r[4].back(), code("0FF0018 6100 0004", '@', "bsr.w   $FF001E"));
  EXPECT_EQ(machine.cpu.regs[2], 2u);
  EXPECT_EQ(r[5], (std::vector<std::string>{"[ 0] " + code("0FF0016", '*', "moveq   #$00000002,D2")}));
}

TEST_F(DebuggerTest, StepWithRegisterDisplay) {
  auto r = session(kCalls, {"r", "s"});
  ASSERT_EQ(r[1].size(), 5u);
  EXPECT_EQ(r[1][1], " PC[00FF0012] SR[2700]     SSP[00002000] USP[00002000]");
  EXPECT_EQ(r[1][2], " D[00000001 00000000 00000000 00000000 - 00000000 00000000 00000000 00000000 ");
  EXPECT_EQ(r[1][4], code("0FF0012 6100 000A", '@', "bsr.w   $FF001E"));
}

TEST_F(DebuggerTest, NextRunsToTheNextReturn) {
  auto r = session(kCalls, {"n", "n", "r"});
  const std::vector<std::string> at_rts = {
      code("0FF0020 4E71", '*', "nop"),
      "break!",
      code("0FF0022 4E75", '@', "rts"),
  };
  EXPECT_EQ(r[0], at_rts);
  // On an RTS, "n" executes it and goes on to the next return: the second call.
  EXPECT_EQ(r[1], at_rts);
  EXPECT_EQ(machine.cpu.regs[1], 2u);
  EXPECT_EQ(machine.cpu.regs[2], 2u);
}

TEST_F(DebuggerTest, NextStopsAtEveryKindOfReturn) {
  for (uint16_t ret : {0x4E73, 0x4E75, 0x4E77}) {
    auto r = session({0x4E71, 0x4E71, ret}, {"n"});
    ASSERT_EQ(r[0].size(), 3u);
    char field[16];
    std::snprintf(field, sizeof field, "0FF0014 %04X", ret);
    EXPECT_EQ(r[0][2].substr(0, 12), field);
    EXPECT_EQ(r[0][2][30], '@');
  }
}

TEST_F(DebuggerTest, NextThatNeverReturnsEndsWhenTheHostStopsIt) {
  host.max_pumps = 3;  // the program is closed while "n" runs
  auto r = session({0x60FE}, {"n"});
  // The branch to itself makes its address a branch target of the ROM.
  EXPECT_EQ(r[0], (std::vector<std::string>{
                      code("0FF0010 60FE        /L_FF0010/", '@', "bra.s   $FF0010"),
                      "break!",
                      code("0FF0010 60FE        /L_FF0010/", '@', "bra.s   $FF0010"),
                  }));
  EXPECT_GT(host.pumps, 3u);
}

TEST_F(DebuggerTest, UntilRunsToTheAddress) {
  auto r = session(kCalls, {"u ff001c", "u", ""});
  EXPECT_EQ(r[0], (std::vector<std::string>{
                      code("0FF0022 4E75", '*', "rts"),
                      "break!",
                      code("0FF001C 60FE", '@', "bra.s   $FF001C"),
                  }));
  EXPECT_EQ(machine.cpu.regs[1], 2u);
  EXPECT_TRUE(r[1].empty());   // no address: nothing
  EXPECT_EQ(r[2].size(), 2u);  // ... but an empty line then steps
}

TEST_F(DebuggerTest, GoThenEnterStepsOneInstruction) {
  host.stop_after_frames = 2;  // the host stops the loop, like "AC plug"
  auto r = session(kCounter, {"g", ""});
  EXPECT_GE(host.frames, 2u);
  EXPECT_EQ(r[0], (std::vector<std::string>{" frame limit reached: the machine runs no further"}));
  ASSERT_EQ(r[1].size(), 2u);
  std::string from = r[1][0].substr(5, 7);
  std::string to = r[1][1].substr(0, 7);
  EXPECT_EQ(r[1][1][30], '@');
  EXPECT_NE(from, to);
  EXPECT_TRUE(from == "0FF0010" || from == "0FF0012") << from;
  EXPECT_TRUE(to == "0FF0010" || to == "0FF0012") << to;
}

// "s", "n" and "u" step with run_frame_slice(1): exactly one instruction per step, also
// when the instruction's cycles make a device event (a frame start, a raster) due.
TEST_F(DebuggerTest, StepsExecuteOneInstructionAcrossDeviceEvents) {
  folder.install_roms(kCounter);
  ASSERT_EQ(machine_startup(), 0);
  uint32_t longer_steps = 0;
  for (int i = 0; i < 100000; ++i) {
    uint32_t before = machine.cpu.trace_index();
    run_frame_slice(1);
    longer_steps += ((machine.cpu.trace_index() - before) & kTraceRingMask) != 1;
  }
  EXPECT_EQ(longer_steps, 0u);
  EXPECT_EQ(machine.cpu.regs[0], 50000u);
  machine_shutdown();
}

TEST_F(DebuggerTest, MemoryDumpDefaultsAndContinuation) {
  auto r = session(kCalls, {"DB 2000", "d", "dw 1001,1010", "dw ff0001,ff0010", "dl ff0000,ff0008", "d", "d 10,12"});
  const std::string pc_line = code("0FF0010 7001", '@', "moveq   #$00000001,D0");
  const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  std::vector<std::string> first = {""}, second = {""};
  for (uint32_t a = 0x2000; a < 0x2080; a += 16) {
    char head[16];
    std::snprintf(head, sizeof head, "%06X:", a);
    first.push_back(head + zeros);
    std::snprintf(head, sizeof head, "%06X:", a + 0x80);
    second.push_back(head + zeros);
  }
  first.push_back(pc_line);
  second.push_back(pc_line);
  EXPECT_EQ(r[0], first);   // 128 bytes in 8 lines
  EXPECT_EQ(r[1], second);  // a bare "d" continues
  EXPECT_EQ(r[2], (std::vector<std::string>{"", "001000: 0000 0000 0000 0000 0000 0000 0000 0000", pc_line}));
  EXPECT_EQ(r[3], (std::vector<std::string>{"", "FF0000: 0000 2000 00FF 0010 0000 0000 0000 0000", pc_line}));
  EXPECT_EQ(r[4], (std::vector<std::string>{"", "FF0000: 00002000 00FF0010", pc_line}));
  // The bare "d" keeps the long size and continues at the last end, for 128 bytes.
  ASSERT_EQ(r[5].size(), 10u);
  EXPECT_EQ(r[5][1], "FF0008: 00000000 00000000 70016100 000A7402");
  EXPECT_EQ(r[5][8], "FF0078: 00000000 00000000 00000000 00000000");
  // A blank after the "d" is no size letter either.
  EXPECT_EQ(r[6], (std::vector<std::string>{"", "000010: 00000000", pc_line}));
}

TEST_F(DebuggerTest, ListingRules) {
  auto r = session(kCalls, {"l ff0010,30", "l ff0013,2", "l ff0016", "l", "", "s", "l"});
  ASSERT_EQ(r[0].size(), 20u);  // 0x30 lines are capped at 20
  EXPECT_EQ(r[0][0], code("0FF0010 7001", '@', "moveq   #$00000001,D0"));
  EXPECT_EQ(r[0][7], code("0FF0022 4E75", ' ', "rts"));
  EXPECT_EQ(r[1], (std::vector<std::string>{
                      code("0FF0012 6100 000A", ' ', "bsr.w   $FF001E"),  // an odd start moves down
                      code("0FF0016 7402", ' ', "moveq   #$00000002,D2"),
                  }));
  EXPECT_EQ(r[2].size(), 8u);
  EXPECT_EQ(r[2][0].substr(0, 7), "0FF0016");
  // A bare "l" starts at PC; again at the same PC it continues after the last line.
  ASSERT_EQ(r[3].size(), 8u);
  EXPECT_EQ(r[3][0].substr(0, 7), "0FF0010");
  EXPECT_EQ(r[3][7].substr(0, 7), "0FF0022");
  ASSERT_EQ(r[4].size(), 8u);
  EXPECT_EQ(r[4][0].substr(0, 7), "0FF0024");
  // After a step PC differs: the listing starts there again.
  ASSERT_EQ(r[6].size(), 8u);
  EXPECT_EQ(r[6][0], code("0FF0012 6100 000A", '@', "bsr.w   $FF001E"));
}

TEST_F(DebuggerTest, AccessWatchCommands) {
  auto r = session(kCalls, {"b", "ba 1000", "br 2000,2fff", "bw 3000", "b 4000,4003", "bd 0", "bd -3", "bd 7", "bx",
                            "ba", "bd", "bc", "b", "bw 0,ffffffff"});
  using V = std::vector<std::string>;
  EXPECT_EQ(r[0], (V{" delay(1)", " no access break"}));
  EXPECT_EQ(r[1], (V{" delay(1)", " break(R) 1000..1001", " break(W) 1000..1001"}));
  EXPECT_EQ(r[2], (V{" delay(1)", " break(R) 2000..2FFF", " break(W) 1000..1001"}));
  EXPECT_EQ(r[3], (V{" delay(1)", " break(R) 2000..2FFF", " break(W) 3000..3001"}));
  EXPECT_EQ(r[4], (V{" delay(1)", " break(R) 4000..4003", " break(W) 4000..4003"}));
  EXPECT_EQ(r[5][0], " delay(1)");  // 0 or less gives 1
  EXPECT_EQ(r[6][0], " delay(1)");
  EXPECT_EQ(r[7][0], " delay(7)");
  EXPECT_EQ(r[8], (V{" delay(7)", " break(R) 4000..4003", " break(W) 4000..4003"}));
  EXPECT_TRUE(r[9].empty());  // no form matches
  EXPECT_TRUE(r[10].empty());
  EXPECT_EQ(r[11], (V{" clear access break"}));
  EXPECT_EQ(r[12], (V{" delay(7)", " no access break"}));
  EXPECT_EQ(r[13], (V{" delay(7)", " break(W) 0..FFFFFF"}));  // the bus's 24 bits
  EXPECT_EQ(machine.bus.write_watch.hi, 0x1000000u);
}

TEST_F(DebuggerTest, ReadWatchStopsFiveInstructionsAfterTheHit) {
  write_comment_list("[1000] ;WORK\n");
  host.max_pumps = 50;  // a guard: the run must end at the watch
  auto r = session(kReads, {"br 1000", "bd 5", "g", "h 8", "bc", "s ff0010"});
  // The second read during the countdown does not restart it.
  EXPECT_EQ(r[2], (std::vector<std::string>{
                      "[ 0] " + code("0FF001E", '+', "moveq   #$00000005,D0"),
                      " # access break! at [R] [00001000] WORK",
                      code("0FF0020 7006", '@', "moveq   #$00000006,D0"),
                  }));
  EXPECT_EQ(run_flags_load() & kRunLeave, 0u);  // the stop request was cleared
  // The accessed address and the operand each bring their comment.
  EXPECT_EQ(r[3], (std::vector<std::string>{
                      "     ==== break at =================",
                      "[ 5] " + code("0FF0010 [$001000]=0000", '+', "move.w  $1000.W,D0 ;WORK,WORK"),
                      "[ 4] " + code("0FF0014", '+', "moveq   #$00000001,D0"),
                      "     ==== break at =================",
                      "[ 3] " + code("0FF0016 [$001000]=0000", '+', "move.w  $1000.W,D1 ;WORK,WORK"),
                      "[ 2] " + code("0FF001A", '+', "moveq   #$00000003,D0"),
                      "[ 1] " + code("0FF001C", '+', "moveq   #$00000004,D0"),
                      "[ 0] " + code("0FF001E", '+', "moveq   #$00000005,D0"),
                  }));
  // Without a watch the same read runs on; the entry still marks the last hit.
  EXPECT_EQ(r[5], (std::vector<std::string>{
                      "     ==== break at =================",
                      "[ 0] " + code("0FF0010 [$001000]=0000", '*', "move.w  $1000.W,D0 ;WORK,WORK"),
                      code("0FF0014 7001", '@', "moveq   #$00000001,D0"),
                  }));
}

TEST_F(DebuggerTest, HistoryPagesAndContinues) {
  std::vector<std::string> input(30, "s");
  input.insert(input.end(), {"h 25", "h", "", "h 9000"});
  auto r = session(kCounter, input);
  const auto& first = r[30];
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first[0], "[24] " + code("0FF0012", '*', "bra.s   $FF0010"));
  EXPECT_EQ(first[1], "[23] " + code("0FF0010 [REG]=00000004", '@', "addq.l  #$1,D0"));
  EXPECT_EQ(first[19].substr(0, 5), "[ 5] ");
  ASSERT_EQ(r[31].size(), 5u);  // the rest
  EXPECT_EQ(r[31][0].substr(0, 5), "[ 4] ");
  EXPECT_EQ(r[31][4], "[ 0] " + code("0FF0012", '*', "bra.s   $FF0010"));
  EXPECT_EQ(r[32].size(), 20u);  // nothing pending: the last 20
  EXPECT_EQ(r[32][0].substr(0, 5), "[19] ");
  EXPECT_EQ(r[33].size(), 20u);  // slots never written are skipped; at most 20 lines
  EXPECT_EQ(r[33][0].substr(0, 5), "[29] ");
}

TEST_F(DebuggerTest, HistoryShowsExceptions) {
  auto r = session({0x4AFC}, {"s"});  // illegal
  ASSERT_FALSE(r[0].empty());
  EXPECT_EQ(r[0][0].substr(0, 35), "[ 0] 0FF0010  [Exception Now!]     ");
}

TEST_F(DebuggerTest, IoLogRangeAndDisplay) {
  write_comment_list("[e88000 e8803f] ;MFP registers\n");
  uint32_t before = io_log().index;
  auto r = session(kDeviceAccesses, {"s", "i 1", "is 0,0", "s ff0010", "s", "s", "is e88000,e8803f", "s ff0010", "s",
                                     "s", "i 2,1", "", "is 2000,1000"});
  // The whole I/O page at first.
  ASSERT_EQ(r[1].size(), 1u);
  EXPECT_TRUE(r[1][0].starts_with("[ 0] 00FF0010 read.w       ")) << r[1][0];
  EXPECT_TRUE(r[1][0].ends_with(" <- [$E82000] ")) << r[1][0];
  EXPECT_TRUE(r[2].empty());  // is 0,0: only address 0, and no reply
  EXPECT_EQ(r[6], (std::vector<std::string>{" start io log E88000..E8803F"}));
  // i 2,1: two entries, one line at a time; the empty line shows the next.
  char value[4];
  std::snprintf(value, sizeof value, "%02X", machine.cpu.regs[0] & 0xFF);
  EXPECT_EQ(r[10],
            (std::vector<std::string>{"[ 1] 00FF0016 read.b         " + std::string(value) + " <- [$E88001]  ;MFP"}));
  EXPECT_EQ(r[11],
            (std::vector<std::string>{"[ 0] 00FF001C write.b [$E88003] <- " + std::string(value) + "         ;MFP"}));
  // A reversed range would record nothing: an error, and the range stays.
  EXPECT_EQ(r[12], (std::vector<std::string>{" the end is below the start: st,ed with ed not below st"}));
  EXPECT_EQ(io_log().index - before, 3u);  // the palette read once, the MFP twice
  EXPECT_EQ(io_log().low, 0xE88000u);
  EXPECT_EQ(io_log().high, 0xE8803Fu);
  machine_reset();
  EXPECT_EQ(io_log().low, 0xE80000u);
  EXPECT_EQ(io_log().high, 0xE9FFFFu);
}

TEST_F(DebuggerTest, FrequencyTableGroupsByHandler) {
  auto r = session(kRamCall, {"tc", "u ff0026", "s", "s", "s", "t", "tc", "t", ""});
  ASSERT_EQ(_tta.handler[host_order(0x303C)], _tta.handler[host_order(0x323C)]);
  ASSERT_EQ(_tta.handler[host_order(0x31C0)], _tta.handler[host_order(0x31C1)]);
  // A short branch of odd displacement has an instance of its own but the group of its form.
  EXPECT_EQ(form_handler(0x6601), form_handler(0x66FE));
  EXPECT_NE(form_handler(0x6601), form_handler(0x6701));
  const std::string head = "setup..  \rsorting ...  \rtotal B instruction";
  EXPECT_EQ(r[5], (std::vector<std::string>{
                      head,
                      "[ 1]" + code("0FF0026  [       3 27.272%]", '@', "bra.s   $FF0026"),
                      "[ 2]" + code("0FF0010  [       2 18.181%]", '+', "move.w  #$4681,D0"),
                      "[ 3]" + code("0FF0016  [       2 18.181%]", '+', "move.w  D0,$1000.W"),
                      // rank 4, not.l, ran only in RAM
                      "[ 5]" + code("0FF001C  [       1  9.090%]", ' ', "rts"),
                      "[ 6]" + code("0FF0022  [       1  9.090%]", '+', "jsr     $1000.W"),
                      "[ 7]" + code("0FF0014  [       1  9.090%]", '+', "subq.w  #$1,D0"),
                  }));
  EXPECT_EQ(r[7], (std::vector<std::string>{"setup..  \rsorting ...  \rtotal 0 instruction"}));
  EXPECT_TRUE(r[8].empty());  // an empty line after t does nothing
}

TEST_F(DebuggerTest, FrequencyTableLimits) {
  std::fill(std::begin(opcode_counts), std::end(opcode_counts), 1u);
  ASSERT_EQ(_tta.handler[host_order(0x0000)], _tta.handler[host_order(0x0001)]);  // ori.b #imm,D0 and D1
  opcode_count(0x0000) = 0xFFFFFFFF;
  opcode_count(0x0001) = 0xFFFFFFFF;
  auto r = session(kCalls, {"t"});
  // More handlers ran than the table has groups; a group's sum stays at 0xFFFFFFFF, the
  // total does not wrap.
  ASSERT_GE(r[0].size(), 3u);
  EXPECT_EQ(r[0][0], "setup..  \rover work");
  EXPECT_EQ(r[0][1], "sorting ...  \rtotal 20000FFFC instruction");
  EXPECT_EQ(r[0][2], "[ 1]" + code("0FE0000  [FFFFFFFF 49.999%]", ' ', "ori.b   #$00,D0"));
}

TEST_F(DebuggerTest, LogFile) {
  auto r = session(kCalls, {"f", "r", "F"});
  EXPECT_EQ(r[0], (std::vector<std::string>{"LOG FILE <ON>", "//START LOG//"}));
  EXPECT_EQ(r[2], (std::vector<std::string>{"LOG FILE <OFF>"}));
  std::string registers;
  for (const std::string& l : r[1]) registers += l + "\n";
  EXPECT_EQ(read_file(folder.file("debug.log")), "//START LOG//\n>r\n" + registers + ">F\n");

  // A new log replaces the old one; one that cannot be created is reported.
  r = session(kCalls, {"f"});
  EXPECT_EQ(read_file(folder.file("debug.log")), "//START LOG//\n>");
  std::filesystem::remove(folder.file("debug.log"));
  std::filesystem::create_directory(folder.file("debug.log"));
  r = session(kCalls, {"f"});
  EXPECT_EQ(r[0],
            (std::vector<std::string>{"fail log!", " debug.log: it is a folder, not a file; it is left as it is"}));
}

// Under a frame limit (koru --frames) every command that runs the machine stops there,
// also "u" to an address never reached and "n" without a return; a single step still
// runs.
TEST_F(DebuggerTest, FrameLimitEndsEveryCommandThatRuns) {
  host.stop_after_frames = 2;
  const std::string limit = " frame limit reached: the machine runs no further";
  auto r = session(kCounter, {"u 0", "n", "g", "s"});
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(host.frames, 2u);
  EXPECT_EQ(r[0].front(), limit);
  EXPECT_EQ(r[0][2], "break!");
  EXPECT_EQ(r[1], (std::vector<std::string>{limit}));
  EXPECT_EQ(r[2], (std::vector<std::string>{limit}));
  EXPECT_EQ(r[3].size(), 2u);  // the step and the next instruction
}

// Every register of the display can be set; an unknown register, a value that is no
// hexadecimal number (or too wide) and a reversed range are errors that change nothing.
TEST_F(DebuggerTest, ArgumentsAreCheckedBeforeAnythingChanges) {
  struct Case {
    const char* input;
    const char* reply;  // the first line of the reply
  } cases[] = {
      {"r pc,zz", " 'zz' is not a hexadecimal number"},
      {"r pc,12zz", " '12zz' is not a hexadecimal number"},
      {"r pc,", " a value for pc is missing"},
      {"r sr,10000", " '10000' is larger than FFFF"},
      {"r d0,123456789", " '123456789' is larger than FFFFFFFF"},
      {"r xy,5", " unknown register 'xy'"},
      {"r d0", " usage: r, or r rn,value with rn one of d0-d7 a0-a7 pc sr ssp usp"},
      {"bw 1fff,0", " the end is below the start: st,ed with ed not below st"},
      {"br 2000,zz", " 'zz' is not a hexadecimal number"},
      {"is ffffff,0", " the end is below the start: st,ed with ed not below st"},
      {"d 2000,1000", " the end is below the start: st,ed with ed not below st"},
      {"s zz", " 'zz' is not a hexadecimal number"},
      {"u zz", " 'zz' is not a hexadecimal number"},
      {"l zz", " 'zz' is not a hexadecimal number"},
      {"bd x", " 'x' is not a decimal number"},
      {"h 1x", " '1x' is not a decimal number"},
      {"i 1,x", " 'x' is not a decimal number"},
  };
  std::vector<std::string> input;
  for (const Case& c : cases) input.push_back(c.input);
  input.push_back("b");
  auto r = session(kCalls, input);
  ASSERT_EQ(r.size(), input.size() + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(r[i].size(), 1u) << cases[i].input;
    EXPECT_EQ(r[i][0], cases[i].reply) << cases[i].input;
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(machine.cpu.regs[i], i == 15 ? 0x2000u : 0u) << i;
  EXPECT_EQ(machine.cpu.pc, 0xFF0010u);
  EXPECT_EQ(machine.cpu.sr(), 0x2700u);
  EXPECT_EQ(r.back().size(), 0u);  // the end of the input
  EXPECT_EQ(r[std::size(cases)], (std::vector<std::string>{" delay(1)", " no access break"}));
  EXPECT_EQ(io_log().low, 0xE80000u);  // the I/O range is still the default
  EXPECT_EQ(machine.bus.watch_delay, 1u);
}

TEST_F(DebuggerTest, EveryShownRegisterCanBeSet) {
  auto r = session(kCalls, {"r pc,12ff0016", "r ssp,3000", "r usp,4000", "r sr,0", "r ssp,5000", "r usp,6000",
                            "r sr,2704", "l fffffe,3"});
  // PC is kept to the bus's 24 bits.
  EXPECT_EQ(r[0][0], " PC[00FF0016] SR[2700]     SSP[00002000] USP[00002000]");
  EXPECT_EQ(r[1][0], " PC[00FF0016] SR[2700]     SSP[00003000] USP[00002000]");
  EXPECT_EQ(r[2][0], " PC[00FF0016] SR[2700]     SSP[00003000] USP[00004000]");
  // Leaving supervisor mode switches A7 to the user stack pointer.
  EXPECT_EQ(r[3][0], " PC[00FF0016] SR[0000]     SSP[00003000] USP[00004000]");
  EXPECT_EQ(r[3][2], " A[00000000 00000000 00000000 00000000 - 00000000 00000000 00000000 00004000 ");
  EXPECT_EQ(r[4][0], " PC[00FF0016] SR[0000]     SSP[00005000] USP[00004000]");
  EXPECT_EQ(r[5][0], " PC[00FF0016] SR[0000]     SSP[00005000] USP[00006000]");
  EXPECT_EQ(r[6][0], " PC[00FF0016] SR[2704]     SSP[00005000] USP[00006000]");
  EXPECT_EQ(r[6][2], " A[00000000 00000000 00000000 00000000 - 00000000 00000000 00000000 00005000 ");
  // A listing past the end of the address space goes on at 0.
  ASSERT_EQ(r[7].size(), 3u);
  EXPECT_EQ(r[7][0].substr(0, 8), "0FFFFFE ");
  EXPECT_EQ(r[7][1].substr(0, 6), "000000");
  EXPECT_EQ(r[7][2].substr(0, 6), "000000");
}

// The IPL ROM's access map marks the targets of a call (S), a jump (J) and taken
// branches (L), and the listing labels them.
TEST_F(DebuggerTest, RomListingsLabelTheTargetsOfJumpsCallsAndBranches) {
  const std::vector<uint16_t> program = {
      0x6106,                  // FF0010 bsr.s   FF0018
      0x4EF9, 0x00FF, 0x001A,  // FF0012 jmp     FF001A
      0x4E75,                  // FF0018 rts
      0x7002,                  // FF001A moveq   #2,d0
      0x51C8, 0xFFFE,          // FF001C dbra    d0,FF001C
      0x6002,                  // FF0020 bra.s   FF0024
      0x4E71,                  // FF0022 nop
      0x60FE,                  // FF0024 bra.s   FF0024
  };
  auto r = session(program, {"u ff0024", "s", "l ff0010,8"});
  auto flags = [](uint32_t a) { return machine.rom_access_map[a - 0xFE0000] & 0x0E; };
  EXPECT_EQ(flags(0xFF0010), 0);
  EXPECT_EQ(flags(0xFF0012), 0);  // returned to: no target
  EXPECT_EQ(flags(0xFF0018), 0x04);
  EXPECT_EQ(flags(0xFF001A), 0x02);
  EXPECT_EQ(flags(0xFF001C), 0x08);
  EXPECT_EQ(flags(0xFF0020), 0);  // the loop's end falls through
  EXPECT_EQ(flags(0xFF0022), 0);  // never run
  EXPECT_EQ(flags(0xFF0024), 0x08);
  // The label fills columns 19-29, before the marker of column 30.
  auto field = [](std::string words, const char* label, char mark) {
    words.resize(19, ' ');
    return words + label + mark;
  };
  ASSERT_EQ(r[2].size(), 8u);
  EXPECT_EQ(r[2][2].substr(0, 31), field("0FF0018 4E75", " /S_FF0018/", '+'));
  EXPECT_EQ(r[2][3].substr(0, 31), field("0FF001A 7002", " /J_FF001A/", '+'));
  EXPECT_EQ(r[2][4].substr(0, 31), field("0FF001C 51C8 FFFE", " /L_FF001C/", '+'));
  EXPECT_EQ(r[2][7].substr(0, 31), field("0FF0024 60FE", " /L_FF0024/", '@'));
  EXPECT_EQ(r[2][0].substr(19, 11), "           ");
}

TEST_F(DebuggerTest, ArbitraryInputIsSafe) {
  std::string long_line(5000, 'd');
  auto r = session(kCalls, {"r d-1,5",
                            "r d4294967296,1",
                            "r a99999999999999999999,1",
                            "r pc,",
                            "r pc,zz",
                            "d ffffffffffffffffffff",
                            "dl ffffff",
                            "l 0,ffffffffff",
                            "bd 99999999999",
                            "i -5,-5",
                            "h -1",
                            "is ffffffff,0",
                            "b 0x",
                            "u zz",
                            "\x80\xff\x01",
                            long_line,
                            "b 0x,",
                            "i 1,x",
                            "l ,",
                            "e"});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(machine.cpu.regs[i], 0u) << i;
  EXPECT_EQ(machine.cpu.pc, 0xFF0010u);
  EXPECT_EQ(r[5], (std::vector<std::string>{"", "FFFFFF: 00", code("0FF0010 7001", '@', "moveq   #$00000001,D0")}));
  EXPECT_EQ(r[7].size(), 20u);
  EXPECT_EQ(r[8][0], " delay(2147483647)");
  EXPECT_EQ(r[12][1], " break(R) 0..1");
  EXPECT_EQ(r[15].size(), 3u);  // cut to 1000 characters: a byte dump of the last byte
}

}  // namespace
}  // namespace koru::test
