// The disassembler's lines for every family, their length, the opcodes without an
// instruction, and the comment list.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/mc68_ini.h"
#include "debugger/comment_list.h"
#include "debugger/debugger.h"
#include "debugger/mc68_dis.h"
#include "support/cpu_fixture.h"

namespace koru {
namespace {

// Checks the text the disassembler builds for 68000 code and the address it returns for the next
// instruction. The fixture puts words in emulated memory, picks the routine by opcode and keeps
// that address in `next`, so a test compares text and length after one call. Sweeps over all 65536
// opcodes then tie printed words, decoder and dispatch table together. The comment list is shared
// state outside the fixture objects, so both fixtures free it after a test; the last tests feed it
// whole, malformed and randomly damaged lists.
constexpr size_t kText = 32;  // where the mnemonic begins

class DisasmTest : public test::CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    // A name left in the list by another test would be appended to these lines and break the exact
    // comparisons.
    free_comment_list();
  }
  void TearDown() override {
    free_comment_list();
    CpuTest::TearDown();
  }

  // The line of the instruction at `address`, disassembled by the routine its opcode
  // decodes to, whether or not that family is registered in the dispatch table.
  std::string line_at(uint32_t address, const DisasmOptions& opts = {}) {
    // Only the opcode lookup rounds the address down here. `format_line` gets it unchanged and has
    // to do its own rounding.
    std::string line;
    next = format_line(address, disasm_routine_for(peek16(address & ~1u)), line, opts);
    return line;
  }
  // The mnemonic and operands, without the field and the line end.
  std::string text_at(uint32_t address) {
    std::string line = line_at(address);
    // The last character is the line end, hence the extra -1. A line too short to reach the
    // mnemonic column comes back whole, so a failed comparison shows what was printed.
    return line.size() > kText ? line.substr(kText, line.size() - kText - 1) : line;
  }

  // Address after the instruction last formatted. Each `line_at` or `text_at` call overwrites it,
  // so read it before the next call.
  uint32_t next = 0;
};

TEST_F(DisasmTest, RtsLineLayout) {
  load(0x1000, {0x4E75});
  // Seven address digits, a blank and four opcode digits make 12 characters; 20 blanks then lead
  // to column 32.
  EXPECT_EQ(line_at(0x1000), "0001000 4E75" + std::string(kText - 12, ' ') + "rts\n");
  EXPECT_EQ(next, 0x1002u);
}

TEST_F(DisasmTest, OddAddressIsMadeEven) {
  load(0x1000, {0x4E71});
  // The helper passes 0x1001 on as it is, so the even address printed here comes from
  // `format_line` itself.
  EXPECT_EQ(line_at(0x1001).substr(0, 12), "0001000 4E71");
  EXPECT_EQ(next, 0x1002u);
}

TEST_F(DisasmTest, ExtensionWordsFollowTheOpcode) {
  load(0x1000, {0x066A, 0x0001, 0x0010});                  // addi.w #1,$10(A2)
  load(0x2000, {0x23FC, 0x1234, 0x5678, 0x00E8, 0x0000});  // move.l #imm,abs.L
  EXPECT_EQ(line_at(0x1000).substr(0, kText), "0001000 066A 0001 0010" + std::string(kText - 22, ' '));
  // Long operands print as one group of eight digits, not as two words. This is the widest field:
  // it ends at column 29 and leaves column 30 for the marker.
  EXPECT_EQ(line_at(0x2000).substr(0, kText), "0002000 23FC 12345678 00E80000" + std::string(kText - 30, ' '));
}

struct FamilyCase {
  // Opcode first, then its extension words. The count also gives the expected length, so a case
  // must hold no spare words.
  std::vector<uint16_t> code;
  // Compared exactly, including the blanks between mnemonic and operands, which differ from family
  // to family, and any trailing blanks.
  const char* text;
};

// One or a few instructions of every family, at 0x1000.
const FamilyCase kFamilies[] = {
    {{0x0000, 0x0012}, "ori.b   #$12,D0"},
    {{0x0250, 0x1234}, "andi.w   #$1234,(A0)"},
    {{0x04A1, 0x1234, 0x5678}, "subi.l   #$12345678,-(A1)"},
    {{0x066A, 0x0001, 0x0010}, "addi.w   #$0001,$0010(A2)"},
    {{0x0C39, 0x00FF, 0x00E8, 0x0010}, "cmpi.b   #$FF,$00E80010"},
    {{0x0A3C, 0x001F}, "eori.b   #$1F,ccr"},
    {{0x007C, 0x0700}, "ori.w   #$0700,sr"},
    {{0x0300}, "btst.l  D1,D0"},
    {{0x013C, 0x0012}, "btst.b  D0,#$12"},
    {{0x05D0}, "bset.b  D2,(A0)"},
    {{0x0838, 0x0003, 0x7FFE}, "btst.b  #$0003,$7FFE.W"},
    {{0x0843, 0x0005}, "bchg.l  #$0005,D3"},
    {{0x0308, 0x0004}, "movep.w $0004(A0),D1"},
    {{0x05CB, 0xFFFE}, "movep.l D2,$FFFE(A3)"},
    {{0x1218}, "move.b  (A0)+,D1"},
    {{0x23FC, 0x1234, 0x5678, 0x00E8, 0x0000}, "move.l  #$12345678,$00E80000"},
    {{0x3430, 0x9812}, "move.w  $12(A0,A1.L),D2"},
    {{0x303B, 0x10FE}, "move.w  $FE(PC,D1.W),D0"},
    {{0x2248}, "movea.l A0,A1"},
    {{0x76FF}, "moveq   #$FFFFFFFF,D3"},
    {{0x7005}, "moveq   #$00000005,D0"},
    {{0x4000}, "negx.b  D0"},
    {{0x4290}, "clr.l   (A0)"},
    {{0x4441}, "neg.w   D1"},
    {{0x4602}, "not.b   D2"},
    {{0x4A87}, "tst.l   D7"},
    {{0x40C0}, "move.w  sr,D0"},
    {{0x44FC, 0x0015}, "move.w  #$0015,ccr"},
    {{0x46FC, 0x2700}, "move.w  #$2700,sr"},
    {{0x4810}, "nbcd.b  (A0)"},
    {{0x4843}, "swap.w  D3"},
    {{0x487A, 0x0010}, "pea     $0010(PC)"},
    {{0x4881}, "ext.w   D1"},
    {{0x48C2}, "ext.l   D2"},
    {{0x48E7, 0xE002}, "movem.l D0/D1/D2/A6,-(A7)"},  // -(An): mask bit 0 is A7
    {{0x4C9F, 0x0101}, "movem.w (A7)+,D0/A0"},
    {{0x48BA, 0x8001, 0x0010}, "movem.w D0/A7,$0010(PC)"},
    {{0x4AC0}, "tas.b   D0"},
    {{0x4E4F}, "trap    #$F"},
    {{0x4E56, 0xFFF8}, "link    A6,#$FFF8"},
    {{0x4E5E}, "unlk    A6"},
    {{0x4E60}, "move.l  A0,USP"},
    {{0x4E69}, "move.l  USP,A1"},
    {{0x4E70}, "reset"},
    {{0x4E71}, "nop"},
    {{0x4E72, 0x2700}, "stop #$2700"},
    {{0x4E73}, "rte"},
    {{0x4E76}, "trapv"},
    {{0x4E77}, "rtr"},
    {{0x4EB9, 0x00FF, 0x0000}, "jsr     $00FF0000"},
    {{0x4ED0}, "jmp     (A0)"},
    {{0x4181}, "chk.w   D1,D0"},
    {{0x41FA, 0x0010}, "lea     $0010(PC),A0"},
    {{0x5048}, "addq.w  #$8,A0"},
    {{0x5380}, "subq.l  #$1,D0"},
    {{0x50C0}, "st.b    D0"},
    {{0x52D1}, "shi.b   (A1)"},
    {{0x51C8, 0xFFFE}, "dbf    D0,$001000"},
    {{0x56C9, 0x0010}, "dbne   D1,$001012"},
    {{0x6002}, "bra.s   $001004"},
    {{0x67FE}, "beq.s   $001000"},
    {{0x6100, 0x0100}, "bsr.w   $001102"},
    {{0x6600, 0x8000}, "bne.w   $FF9002"},  // the target wraps to 24 bits
    {{0x8250}, "or.w   (A0),D1"},
    {{0x8310}, "or.b   D1,(A0)"},
    {{0x80C1}, "divu.w  D1,D0"},
    {{0x85FC, 0x0010}, "divs.w  #$0010,D2"},
    {{0x8101}, "sbcd.b  D1,D0"},
    {{0x8109}, "sbcd.b  -(A1),-(A0)"},
    {{0x9280}, "sub.l   D0,D1"},
    {{0x92C8}, "suba.w   A0,A1"},
    {{0x9101}, "subx.b   D1,D0"},
    {{0x9189}, "subx.l   -(A1),-(A0)"},
    {{0xB010}, "cmp.b   (A0),D0"},
    {{0xB1FC, 0x0000, 0x1000}, "cmpa.l   #$00001000,A0"},
    {{0xB109}, "cmpm.b  (A1)+,(A0)+"},
    {{0xB340}, "eor.w   D1,D0"},
    {{0xC280}, "and.l   D0,D1"},
    {{0xC0C1}, "mulu.w  D1,D0"},
    {{0xC1C1}, "muls.w  D1,D0"},
    {{0xC109}, "abcd.b  -(A1),-(A0)"},
    {{0xC141}, "exg.l   D0,D1"},
    {{0xC149}, "exg.l   A0,A1"},
    {{0xC189}, "exg.l   A1,D0"},
    {{0xD178, 0x8000}, "add.w   D0,$8000.W"},
    {{0xD1C0}, "adda.l   D0,A0"},
    {{0xD141}, "addx.w   D1,D0"},
    {{0xE340}, "asl.w   #$1,D0"},
    {{0xE2AA}, "lsr.l   D1,D2"},
    {{0xE113}, "roxl.b   #$8,D3"},
    {{0xE079}, "ror.w   D0,D1"},
    {{0xE0D0}, "asr.w   #$1,(A0)"},
    {{0xE7D9}, "rol.w   #$1,(A1)+"},
    {{0xFF09}, "DOSFUNC  9  "},
    {{0xFE2B}, "FEFUNC 2B  "},
};

TEST_F(DisasmTest, EveryFamily) {
  for (const FamilyCase& c : kFamilies) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", c.code[0]);
    SCOPED_TRACE(name);
    // Words go in one at a time because their number varies by case. Words of a longer earlier
    // case may remain behind the new ones; the check of `next` shows that they were not consumed.
    for (size_t i = 0; i < c.code.size(); ++i) load(0x1000 + 2 * static_cast<uint32_t>(i), {c.code[i]});
    EXPECT_EQ(text_at(0x1000), c.text);
    // Branch targets in the table count from 0x1002, the address after the opcode: `dbf` with
    // $FFFE gives 0x1002 - 2 = $001000.
    EXPECT_EQ(next, 0x1000 + 2 * c.code.size());
  }
}

// Whatever the opcode, the words field shows exactly the extension words the routine
// consumed, and no instruction meets an addressing mode it cannot have.
TEST_F(DisasmTest, WordsFieldMatchesTheInstructionLength) {
  for (uint32_t op = 0; op < 0x10000; ++op) {
    // Four zero words follow the opcode, enough for the longest instruction, so nothing from the
    // previous round is read as an operand.
    load(0x1000, {static_cast<uint16_t>(op), 0, 0, 0, 0});
    std::string line = line_at(0x1000);
    size_t digits = 0;
    // Columns 13 to 30 hold the extension words and the marker. At a RAM address with default
    // options neither a label nor a marker is printed, so each non-blank here is a hex digit.
    for (size_t c = 13; c < 31; ++c) digits += line[c] != ' ';
    // Two digits per byte after the opcode: `move.l #imm,abs.L` ends at 0x100A, which is 8 bytes
    // and 16 digits.
    ASSERT_EQ(digits, 2 * (next - 0x1002)) << std::hex << op << ": " << line;
    // Ten bytes is the limit: the opcode and two long operands.
    ASSERT_LE(next, 0x100Au) << std::hex << op;
    ASSERT_EQ(line.find('?'), std::string::npos) << std::hex << op << ": " << line;
  }
}

TEST_F(DisasmTest, OpcodesWithoutAnInstruction) {
  // Line A, line F outside the calls, ILLEGAL, RTD, MOVEC, MOVES, BFTST, CHK.L, LEA D0,
  // MOVEA.B, ORI.L to CCR, TST.B #imm, CMPI d16(PC), BTST #n,#imm, ADDA with mode 7/5,
  // EXG with opmode 10000, PACK.
  for (uint16_t op : {0xA000, 0xF000, 0xFDFF, 0x4AFC, 0x4E74, 0x4E7B, 0x0E10, 0xE8C0, 0x4100, 0x41C0, 0x1048, 0x00BC,
                      0x4A3C, 0x0C3A, 0x083C, 0xD0FD, 0xC180, 0x8140}) {
    EXPECT_EQ(disasm_routine_for(op), disasm_illegal) << std::hex << op;
  }
  load(0x1000, {0xA000});
  EXPECT_EQ(text_at(0x1000), "illegal instruction");
  // An unknown opcode still advances by one word, so a listing can go on behind it.
  EXPECT_EQ(next, 0x1002u);
}

TEST(DisasmDecodeTest, KnowsExactlyTheOpcodesOfTheCpu) {
  // The complete dispatch table leaves 19205 opcodes on the default record.
  uint32_t instructions = 0;
  // Each comparison adds 0 or 1. The total should be 65536 - 19205 = 46331, so a family decoded
  // too widely or too narrowly shows up even when its sample lines are right.
  for (uint32_t op = 0; op < 0x10000; ++op) instructions += disasm_routine_for(op) != disasm_illegal;
  EXPECT_EQ(instructions, 0x10000u - 19205u);
}

TEST(DisasmDispatchTest, RecordsCarryTheRoutineOfTheirFamily) {
  build_dispatch();
  attach_debugger();
  for (uint32_t op = 0; op < 0x10000; ++op) {
    if (has_instruction(op)) {
      // Needed besides the next check: if the decoder did not know a registered opcode, both sides
      // there would be `disasm_illegal` and compare equal.
      ASSERT_NE(_tta.disasm[op], disasm_illegal) << "no disassembler for registered opcode " << std::hex << op;
      ASSERT_EQ(_tta.disasm[op], disasm_routine_for(op)) << std::hex << op;
    } else {
      // The decoder may know this opcode, but a record without an instruction must still keep the
      // default routine.
      ASSERT_EQ(_tta.disasm[op], disasm_illegal) << std::hex << op;
    }
  }
}

TEST_F(DisasmTest, DisassembleLineUsesTheRecordsRoutine) {
  load(0x1000, {0x4E75});
  // The table is global, so the entry is put back at the end for the tests that follow.
  DisasmRoutine saved = _tta.disasm[0x4E75];
  std::string line;
  // A deliberately wrong routine shows that `disassemble_line` goes by the table and does not
  // decode the opcode itself.
  _tta.disasm[0x4E75] = disasm_illegal;
  disassemble_line(0x1000, line);
  EXPECT_EQ(line.substr(kText), "illegal instruction\n");
  _tta.disasm[0x4E75] = disasm_routine_for(0x4E75);
  // The same string is passed again: the call has to replace the old line, or column 32 would
  // still show the illegal text.
  EXPECT_EQ(disassemble_line(0x1000, line), 0x1002u);
  EXPECT_EQ(line.substr(kText), "rts\n");
  _tta.disasm[0x4E75] = saved;
}

TEST_F(DisasmTest, UnmappedMemoryReadsWithoutFaulting) {
  install_default_pages();
  uint32_t status = cpu().fault_status;
  // Opcode 0x0000 is `ori.b` to D0 and takes one immediate word, so two words are read and the
  // length is 4 bytes.
  EXPECT_EQ(text_at(0x1000), "ori.b   #$00,D0");  // the probe yields 0 for each word
  EXPECT_EQ(next, 0x1004u);
  // Looking at memory must not disturb the emulated machine: the fault status stays as it was and
  // probe mode is off again afterwards.
  EXPECT_EQ(cpu().fault_status, status);
  EXPECT_EQ(machine.bus.probe_mode, 0u);
}

TEST_F(DisasmTest, PcMarkersInColumn30) {
  load(0x1000, {0x4E71});
  DisasmOptions opts;
  EXPECT_EQ(line_at(0x1000, opts)[30], ' ');
  opts.previous_pc = 0x1000;
  EXPECT_EQ(line_at(0x1000, opts)[30], '*');
  opts.current_pc = 0x1000;
  EXPECT_EQ(line_at(0x1000, opts)[30], '@');  // the current PC wins
  // The addresses just before and just after leave the column blank: a marker needs the exact
  // address of the instruction.
  opts.previous_pc = 0x0FFE;
  opts.current_pc = 0x1002;
  EXPECT_EQ(line_at(0x1000, opts)[30], ' ');
}

TEST_F(DisasmTest, RomLabelsFromTheAccessMap) {
  struct Case {
    uint8_t flags;
    const char* columns;  // 19-30
  };
  // Bit 0 prints the "+", bits 2, 1 and 3 choose S, J and L. With several set, S goes before J and
  // J before L: 0x06 gives S, 0x0B gives J and "+".
  const Case cases[] = {
      {0x00, "            "}, {0x01, "           +"}, {0x04, " /S_FF0010/ "}, {0x05, " /S_FF0010/+"},
      {0x06, " /S_FF0010/ "}, {0x02, " /J_FF0010/ "}, {0x0B, " /J_FF0010/+"}, {0x08, " /L_FF0010/ "},
  };
  load(0xFF0010, {0x4E75});
  for (const Case& c : cases) {
    // The map is indexed from the ROM start: 0xFF0010 - 0xFE0000 = 0x10010.
    machine.rom_access_map[0x10010] = c.flags;
    EXPECT_EQ(line_at(0xFF0010).substr(19, 12), c.columns) << int(c.flags);
  }
  DisasmOptions at_pc;
  at_pc.current_pc = 0xFF0010;
  // The map still holds 0x08 from the last case, so the L label stays next to the "@".
  EXPECT_EQ(line_at(0xFF0010, at_pc).substr(19, 12), " /L_FF0010/@");

  // The first ROM byte has its flags; RAM never reads the map.
  load(0xFE0000, {0x4E75});
  machine.rom_access_map[0] = 0x05;
  EXPECT_EQ(line_at(0xFE0000).substr(19, 12), " /S_FE0000/+");
  load(0x1000, {0x4E75});
  // Entry 0x1000 belongs to ROM address 0xFE1000. Indexing the map with the plain RAM address
  // would print a label and a "+" here.
  machine.rom_access_map[0x1000] = 0x0F;
  EXPECT_EQ(line_at(0x1000).substr(19, 12), "            ");
}

TEST_F(DisasmTest, HistoryFormShowsTheAnnotation) {
  load(0xFF0010, {0x3039, 0x00E8, 0x0010});  // move.w $00E80010,D0
  machine.rom_access_map[0x10010] = 0x05;
  set_comment_list("[e80000 e8002f] ;CRTC\n");
  DisasmOptions opts;
  opts.annotation = "[$E80010]=1234 ";
  opts.comment = "VDISP";
  // The annotation replaces the words and the ROM label; the "+" of code that has run stays.
  std::string line = line_at(0xFF0010, opts);
  // The caller's comment comes first, then the name found for the operand address, joined by a
  // comma.
  EXPECT_EQ(line, "0FF0010 [$E80010]=1234" + std::string(8, ' ') + "+ move.w  $00E80010,D0 ;VDISP,CRTC\n");
  EXPECT_EQ(next, 0xFF0016u);
}

TEST_F(DisasmTest, CommentsFromTheCommentList) {
  // Entries before the first "#" name data addresses, those between the two "#" lines label code.
  set_comment_list(
      "[e80000 e8002f] ;CRTC registers\n"
      "[ff8000] ;WORK\n"
      "#\n"
      "[1000] ;start here\n"
      "#\n");
  load(0x1000, {0x3039, 0x00E8, 0x0010});  // move.w $00E80010,D0
  load(0x2000, {0x4A78, 0x8000});          // tst.w $8000.W
  load(0x3000, {0x3039, 0x00E8, 0x0030});
  // The label of the instruction's own address precedes the operand's name, and only the first
  // word of "start here" is used.
  EXPECT_TRUE(line_at(0x1000).ends_with("move.w  $00E80010,D0 ;start,CRTC\n"));
  // $8000.W is sign-extended, so it refers to 0xFF8000 on the 24-bit bus and finds that entry.
  EXPECT_TRUE(line_at(0x2000).ends_with("tst.w   $8000.W ;WORK\n"));
  // 0xE80030 is one past the end of the range, so not even a semicolon is added.
  EXPECT_TRUE(line_at(0x3000).ends_with("move.w  $00E80030,D0\n"));
}

// ---- comment.lst ----

class DisasmCommentListTest : public ::testing::Test {
 protected:
  void TearDown() override { free_comment_list(); }
  // `data_comment` appends to the string it is given, so starting from an empty one returns just
  // the name, or "" when there is none.
  static std::string data(uint32_t address) {
    std::string s;
    data_comment(address, s);
    return s;
  }
  static std::string label(uint32_t address) {
    std::string s;
    code_label(address, s);
    return s;
  }
};

TEST_F(DisasmCommentListTest, SectionsAndRanges) {
  // Carriage returns must not end up in the names, text behind a "#" is ignored, and entries after
  // the second "#" count for neither section.
  set_comment_list(
      "[e80000 e8002f] ;CRTC\r\n"
      "[e80010 e80020] ;SHADOWED\r\n"
      "[e8e007] ;SYSPORT\r\n"
      "#data ends\r\n"
      "[ff0010] ;reset\r\n"
      "#\r\n"
      "[ff0020] ;after_the_end\r\n");
  EXPECT_EQ(data(0xE80000), "CRTC");
  EXPECT_EQ(data(0xE80015), "CRTC");  // the first matching entry wins
  EXPECT_EQ(data(0xE8002F), "CRTC");
  // The end address belongs to the range: 0xE8002F has the name, 0xE80030 does not.
  EXPECT_EQ(data(0xE80030), "");
  EXPECT_EQ(data(0xE8E007), "SYSPORT");
  EXPECT_EQ(data(0xFF0010), "");  // labels are not data names
  EXPECT_EQ(label(0xFF0010), "reset");
  EXPECT_EQ(label(0xE8E007), "");
  EXPECT_EQ(label(0xFF0020), "");
  std::string joined = "X";
  data_comment(0xE8E007, joined);
  // A comma is put in only because the string already held text; with an empty string the name
  // stands alone.
  EXPECT_EQ(joined, "X,SYSPORT");
}

TEST_F(DisasmCommentListTest, OddLinesAreSkipped) {
  set_comment_list(
      "\n"
      "[10] ;\n"                    // no word
      "[zz] ;bad\n"                 // no number
      "[20 ;bad\n"                  // no bracket
      "30] ;bad\n"                  // no opening bracket
      "[40]bad\n"                   // no semicolon
      "[123456789] ;bad\n"          // more than 32 bits
      "[60 50] ;bad\n"              // reversed range
      "[70 80 90] ;bad\n"           // three numbers
      "  [100]\t;\tfirst second\n"  // blanks around the fields; only the first word
      "[200] ;\x83\x65\x83\x58\n"   // Shift-JIS text
      "#\n"
      "[300 310] ;range_in_code\n"
      "[400] ;last");  // no final line end
  // 0x456789 is the low 24 bits of 123456789, so an overlong number must not be cut down and
  // accepted. 0x55 and 0x75 lie inside the ranges that the reversed and three-number lines would
  // suggest.
  for (uint32_t a : {0x10u, 0x20u, 0x30u, 0x40u, 0x456789u, 0x55u, 0x75u}) EXPECT_EQ(data(a), "") << a;
  EXPECT_EQ(data(0x100), "first");
  EXPECT_EQ(data(0x200), "\x83\x65\x83\x58");
  // Labels take a single address; a range in the code section is dropped, even for its first
  // address.
  EXPECT_EQ(label(0x300), "");
  EXPECT_EQ(label(0x400), "last");
}

// Whatever the file holds, a name found is one word of it that followed a semicolon:
// never empty, no blank or line end inside. The files are a valid list with a few bytes
// replaced, inserted or removed at random.
TEST_F(DisasmCommentListTest, DamagedFilesGiveOnlyWordsOfTheFile) {
  const std::string valid =
      "[0 7f] ;low\r\n[80 ff] ;high\r\n[10] ;ten\r\n#\r\n[20] ;label\r\n[40] ;start\r\n#\r\n[50] ;after\r\n";
  const char alphabet[] = "[]; #\t\r\n0123456789abcdefXYZ\x83";
  auto is_word = [](const std::string& name, const std::string& text) {
    for (char c : name) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') return false;
    }
    // Tries each occurrence, since the same letters may stand earlier in the text without a
    // semicolon before them.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      size_t before = at;
      while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
      if (before > 0 && text[before - 1] == ';') return true;
    }
    return false;
  };
  // A fixed seed gives the same 500 damaged lists on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    // Uses the upper half because the low bits of such a generator repeat after short periods. `n`
    // must not be 0.
    return (seed >> 16) % n;
  };
  int found = 0;
  for (int round = 0; round < 500; ++round) {
    std::string text = valid;
    // One to eight edits. The list is far longer than eight bytes, so removals cannot empty it and
    // the modulo by its size stays valid.
    for (uint32_t k = 1 + next(8); k > 0; --k) {
      size_t at = next(static_cast<uint32_t>(text.size()));
      char c = alphabet[next(sizeof alphabet)];  // includes the terminating NUL
      switch (next(3)) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        default: text.erase(at, 1); break;
      }
    }
    set_comment_list(text);
    // The undamaged ranges 0-7f and 80-ff together cover all these addresses.
    for (uint32_t a = 0; a < 0x100; ++a) {
      std::string d = data(a), l = label(a);
      ASSERT_TRUE(d.empty() || is_word(d, text)) << "data name '" << d << "' at " << a << " in " << text;
      ASSERT_TRUE(l.empty() || is_word(l, text)) << "label '" << l << "' at " << a << " in " << text;
      found += !d.empty() + !l.empty();
    }
  }
  // Empty names pass the checks above, so a parser that found nothing would pass too. An undamaged
  // list gives 258 hits a round, 256 data names and 2 labels; about half of that is required.
  EXPECT_GT(found, 500 * 128);  // most damaged files still name most addresses
}

TEST_F(DisasmCommentListTest, LoadsFromTheFirstFolderThatHasTheFile) {
  std::string base = ::testing::TempDir() + "koru_comment_list";
  std::string first = base + "_first", second = base + "_second", missing = base + "_missing";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  auto write = [](const std::string& folder, const char* text) {
    // Binary mode keeps the line ends exactly as given on each platform.
    std::FILE* f = std::fopen((folder + "/comment.lst").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  };
  write(second, "[10] ;SECOND\n");
  EXPECT_TRUE(load_comment_list(missing, second));
  EXPECT_EQ(data(0x10), "SECOND");
  write(first, "[10] ;FIRST\n");
  EXPECT_TRUE(load_comment_list(first, second));
  // Both folders now hold a file, and the first one wins.
  EXPECT_EQ(data(0x10), "FIRST");
  EXPECT_FALSE(load_comment_list(missing, missing));
  // A failed load also drops the list loaded before, so no old names remain.
  EXPECT_EQ(data(0x10), "");
  std::filesystem::remove_all(first);
  std::filesystem::remove_all(second);
}

}  // namespace
}  // namespace koru
