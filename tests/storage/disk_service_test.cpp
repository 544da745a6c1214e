// The IOCS disk calls on floppy drives: positions, transfers, result values, the drive
// check and its media-change flags, the lamps and the calls' costs.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "storage/disk_fixture.h"
#include "video/io_spr.h"
#include "video/vid_grap.h"

namespace koru::test {
namespace {

// Exercises the disk calls against a raw image that is put into drive 0 before each test, with
// drive 1 left empty for the no-disk cases. A test hands call() a call number, unit, position,
// byte count and buffer (0x10000 by default), then compares the result, registers D2, D3 and A1,
// emulated memory and the image file. Positions are built as size code, cylinder, head and record,
// and a sector's file offset is ((cylinder * 2 + head) * 8 + record - 1) * 1024. Options, drive
// status and guard answers live in the shared machine and host, so they are set before the call
// they affect.
class FloppyCallTest : public DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    path = raw_image();
    ASSERT_TRUE(insert_image(0, path));
  }
  std::string path;
};

TEST_F(FloppyCallTest, ReadCrossesIntoTheNextCylinderAndUpdatesThePosition) {
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 1, 8), 2048), 1u);
  // Cylinder 0, head 1, record 8 is sector 1 * 8 + 7 = 15, hence offset 15 * 1024 = 15360.
  EXPECT_EQ(memory(0x10000, 2048), file_part(path, 15360, 2048));
  // D2 ends on the last sector transferred, not the one after it: the second sector is cylinder 1,
  // head 0, record 1, and the call's result is that cylinder.
  EXPECT_EQ(d2(), chr(3, 1, 0, 1));
  EXPECT_EQ(d3(), 0u);
  EXPECT_EQ(a1(), 0x10000u + 2048);
  // Read deleted data is the same call.
  EXPECT_EQ(call(kDiskReadDeleted, kDrive0, chr(3, 76, 1, 8), 1024), 76u);
  // Cylinder 76, head 1, record 8 is the last sector of a standard image, (153 * 8 + 7) * 1024, so
  // the read ends exactly at the end of the file.
  EXPECT_EQ(memory(0x10000, 1024), file_part(path, kRawImageSize - 1024, 1024));
}

TEST_F(FloppyCallTest, EmptyReadLeavesThePositionOnItsFirstSector) {
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 4, 1, 5), 0), 4u);
  EXPECT_EQ(d2(), chr(3, 4, 1, 5));
  EXPECT_EQ(a1(), 0x10000u);
}

// Each failure returns its value and leaves D2, D3 and A1 (and the file) as they were.
TEST_F(FloppyCallTest, FailuresLeaveRegistersAndImageAlone) {
  std::vector<uint8_t> before = read_file_bytes(path);
  // Cylinder 81 is rejected as a position, while cylinder 80 is a valid one that this image has no
  // data for. The write from 0x3FFC00 has one good sector before the source reaches 0x400000, so
  // it also shows that no partial write gets to the file.
  struct Case {
    const char* what;
    uint32_t number, unit, position, count, buffer, result;
  } cases[] = {
      {"read at cylinder 81", kDiskRead, kDrive0, chr(3, 81, 0, 1), 1024, 0x10000, kFdFailed},
      {"read at record 9", kDiskRead, kDrive0, chr(3, 0, 0, 9), 1024, 0x10000, kFdFailed},
      {"read of an empty drive", kDiskRead, 0x9100, chr(3, 0, 0, 1), 1024, 0x10000, kFdNoDisk},
      {"write to an empty drive", kDiskWrite, 0x9100, chr(3, 0, 0, 2), 1024, 0x10000, kFdFailed},
      {"write of record 0 ahead of the boot sector", kDiskWrite, kDrive0, chr(3, 0, 0, 0), 1024, 0x10000, kFdFailed},
      {"read beyond the image's end", kDiskRead, kDrive0, chr(3, 80, 0, 1), 1024, 0x10000, kFdFailed},
      {"read into memory the bus refuses", kDiskRead, kDrive0, chr(3, 1, 0, 1), 1024, 0x500000, kFdFailed},
      {"write from memory the bus refuses", kDiskWrite, kDrive0, chr(3, 1, 0, 1), 1024, 0x500000, kFdFailed},
      {"write from memory running past RAM", kDiskWrite, kDrive0, chr(3, 1, 0, 1), 2048, 0x3FFC00, kFdFailed},
      {"format", kDiskFormat, kDrive0, chr(3, 1, 0, 1), 1024, 0x10000, kFdFailed},
      {"write deleted data", kDiskWriteDeleted, kDrive0, chr(3, 1, 0, 1), 1024, 0x10000, kFdFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call(c.number, c.unit, c.position, c.count, c.buffer), c.result);
    EXPECT_EQ(d2(), c.position);
    EXPECT_EQ(d3(), c.count);
    EXPECT_EQ(a1(), c.buffer);
  }
  // One comparison after the loop covers all the cases, since none of them may change a byte.
  EXPECT_EQ(read_file_bytes(path), before);
}

TEST_F(FloppyCallTest, WriteReachesTheFileAtOnce) {
  for (int i = 0; i < 2048; ++i) machine.ram[0x20000 + i] = static_cast<uint8_t>(i ^ 0x5A);
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 10, 1, 7), 2048, 0x20000), 10u);
  // Cylinder 10, head 1 is track 21, and record 7 is the seventh sector of that track, index 6.
  EXPECT_EQ(file_part(path, (21 * 8 + 6) * 1024, 2048), memory(0x20000, 2048));
  EXPECT_EQ(d2(), chr(3, 10, 1, 8));
  EXPECT_EQ(a1(), 0x20000u + 2048);
  // A write of two sectors from record 2 of the first track is no boot-sector write.
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 0, 0, 2), 2048, 0x20000), 0u);
  EXPECT_TRUE(host.guard_questions.empty());
}

TEST_F(FloppyCallTest, BootSectorWriteAsksTheGuard) {
  std::vector<uint8_t> before = read_file_bytes(path);
  // The answers are used in order: the first write is refused, the second allowed.
  host.guard_answers = {GuardAnswer::kRefuse, GuardAnswer::kAllow};
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 0, 0, 1), 1024, 0x20000), kFdFailed);
  EXPECT_EQ(read_file_bytes(path), before);
  // Must be an ASSERT, because the next lines index the first question.
  ASSERT_EQ(host.guard_questions.size(), 1u);
  EXPECT_EQ(host.guard_questions[0].first, 0);
  EXPECT_EQ(host.guard_questions[0].second, "フロッピーディスクのIPL領域の書き換えを検出しました");
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 0, 0, 1), 1024, 0x20000), 0u);
  EXPECT_EQ(file_part(path, 0, 1024), memory(0x20000, 1024));
  EXPECT_EQ(host.guarded_writes, (std::vector<std::string>{"0:refused", "0:allowed"}));
}

TEST_F(FloppyCallTest, ImageChosenReadOnlyRefusesWrites) {
  std::vector<uint8_t> before = read_file_bytes(path);
  machine.floppy[0].status_bits |= 0x08;
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 3, 0, 1), 1024), kFdFailed);
  EXPECT_EQ(read_file_bytes(path), before);
  // 0x02 for the disk being in, plus the 0x08 set above.
  EXPECT_EQ(call(kDiskCheck, kDrive0, 0), 0x0Au);
}

// A host write that fails (here the file size limit, as a full disk would) is a failed
// write, not a success.
TEST_F(FloppyCallTest, FailedHostWriteIsReported) {
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going past the limit raises SIGXFSZ, which would end the test process. With the signal
  // ignored, the write fails with an error instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again without privileges. Cylinder 77
  // starts at 154 * 8 * 1024, exactly this limit, so not one byte of the sector fits.
  small.rlim_cur = kRawImageSize;
  setrlimit(RLIMIT_FSIZE, &small);
  // A raw image has room for cylinders 77-80 beyond its standard end.
  uint32_t result = call(kDiskWrite, kDrive0, chr(3, 77, 0, 1), 1024);
  // The limit and the handler are put back before any check, so that neither reporting nor later
  // tests run under them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, kFdFailed);
  EXPECT_EQ(d2(), chr(3, 77, 0, 1));
  EXPECT_EQ(std::filesystem::file_size(path), kRawImageSize);
}

// A transfer's buffer may be any device: each takes the sectors through its handlers.
TEST_F(FloppyCallTest, BuffersInDevicesGoThroughTheBus) {
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 1), 64, 0xE82000), 0u);  // the palette
  // The sprite controller's pattern memory, as a program loading its patterns does.
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 3), 1024, 0xEB8000), 0u);
  std::vector<uint8_t> sector = file_part(path, 2048, 1024);
  // Pattern memory is held as 16-bit words, high byte first: bytes 1022 and 1023 of the sector
  // form word 511.
  EXPECT_EQ(machine.sprite.mem[kPcgWord + 511], sector[1022] << 8 | sector[1023]);
  // Text VRAM: the lines the sectors fill are drawn again.
  machine.video.text_written[8] = 0;
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 2), 1024, 0xE20000), 0u);
  EXPECT_EQ(memory(0xE20000, 1024), file_part(path, 1024, 1024));
  EXPECT_EQ(machine.video.text_written[7], 1);
  EXPECT_EQ(machine.video.text_written[8], 0);
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 2, 0, 1), 1024, 0xFE0000), 2u) << "ROM can be written to a disk";
}

TEST_F(FloppyCallTest, SeekRecalibrateAndDriveSense) {
  // With a disk in unit 2, the recalibrate result can change only through the fdnum option.
  ASSERT_TRUE(insert_image(2, raw_image("c.xdf")));
  machine.options.fdnum = 0;
  EXPECT_EQ(call(kDiskRecalibrate, 0x9200), 0x32000000u) << "two drives: unit 2 is not connected";
  EXPECT_EQ(call(kDiskSeek, 0x9200), 0x22000000u);
  machine.options.fdnum = 1;
  EXPECT_EQ(call(kDiskRecalibrate, 0x9200), 0x22000000u);
  // Drive 3 is empty, which gives a seek result different from that of unit 2.
  EXPECT_EQ(call(kDiskSeek, 0x9300), 0x2B000000u);
  EXPECT_EQ(call(kDiskSense, kDrive0), kDiskPresent);
  EXPECT_EQ(call(kDiskSense, 0x9300), kFdSenseNoDisk);
  EXPECT_EQ(call(kDiskInitialise, 0x9300), kDiskPresent);
  EXPECT_EQ(call(kDiskAssign, 0x9300), 0u);
  EXPECT_EQ(call(kDiskBadFormat, kDrive0), kDiskAlways);
}

TEST_F(FloppyCallTest, VerifyReadDiagnosticAndReadId) {
  // The low part of a verify result is the byte count asked for: 0x800 for 2048 here, 0x400 for
  // 1024 on the empty drive below.
  EXPECT_EQ(call(kDiskVerify, kDrive0, chr(3, 0, 1, 8), 2048), 0x800u);
  EXPECT_EQ(d2(), chr(3, 1, 0, 1));
  EXPECT_EQ(d3(), 0u);
  EXPECT_EQ(a1(), 0x10000u + 2048);
  EXPECT_EQ(call(kDiskVerify, 0x9100, chr(3, 0, 0, 1), 1024), 0x01000000u + 0x08000400u);
  // 1025 bytes round up to two sectors, and the second lies on cylinder 6, which is the result
  // even though D2 stays on cylinder 5.
  EXPECT_EQ(call(kDiskReadDiagnostic, kDrive0, chr(3, 5, 1, 8), 1025), 6u);
  EXPECT_EQ(d2(), chr(3, 5, 1, 8)) << "read diagnostic changes no register";
  EXPECT_EQ(call(kDiskReadDiagnostic, 0x9100, chr(3, 5, 1, 8), 1024), kFdNoDisk);
  // Record 0 is accepted here, unlike in a write: read ID returns the cylinder without refusing
  // the record.
  EXPECT_EQ(call(kDiskReadId, kDrive0, chr(3, 7, 1, 0), 1024), 7u);
  EXPECT_EQ(call(kDiskReadId, kDrive0, chr(2, 7, 1, 0), 1024), 7u + 0x00040000u) << "N=2 is not 1024 bytes";
  EXPECT_EQ(call(kDiskReadId, kDrive0, chr(3, 81, 0, 1), 1024), kFdFailed);
  EXPECT_EQ(call(kDiskReadId, 0x9100, chr(3, 1, 0, 1), 1024), kFdNoDisk);
}

TEST_F(FloppyCallTest, MediaChangeCheck) {
  // After the insert: once for the insert, once for the eject the insert made, then 1.
  EXPECT_EQ(call(kDiskCheck, kDrive0, 8), kDiskAlways);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 8), kDiskAlways);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 8), 1u);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 8), 1u);
  // An eject alone leaves one change to report, where the insert left two; each check uses up one.
  eject_image(0);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 8), kDiskAlways);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 8), 1u);
}

TEST_F(FloppyCallTest, DriveCheckModes) {
  machine.options.eject = 1;
  EXPECT_EQ(call(kDiskCheck, kDrive0, 0), 0x02u);
  // Mode 2 sets the eject inhibit, seen as 0x40, and it lasts over later calls until mode 3 clears
  // it.
  EXPECT_EQ(call(kDiskCheck, kDrive0, 2), 0x42u) << "eject inhibited";
  EXPECT_EQ(call(kDiskCheck, kDrive0, 1), 0x42u);
  EXPECT_EQ(machine.floppy[0].presence, 1) << "the inhibited eject did nothing";
  // The mask drops bits 2 and 3, neither of which is set in 0x42, so the expected value is still
  // 0x42.
  EXPECT_EQ(call(kDiskCheck, kDrive0, 9), 0x42u & 0xF3);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 3), 0x02u);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 1), 0x04u) << "ejected";
  EXPECT_EQ(machine.floppy[0].image_name.view(), "no disk");
  EXPECT_EQ(call(kDiskCheck, kDrive0, 4), 0x84u) << "blink while no disk is in";
  ASSERT_TRUE(insert_image(0, path));
  EXPECT_EQ(call(kDiskCheck, kDrive0, 4), 0x02u);
  // With the EJECT option off the emulated system cannot eject.
  machine.options.eject = 0;
  EXPECT_EQ(call(kDiskCheck, kDrive0, 1), 0x02u);
  // The eject call returns the same value whether or not the disk came out, so only the presence
  // field tells the two apart.
  EXPECT_EQ(call(kDiskEject, kDrive0), kDiskAlways);
  EXPECT_EQ(machine.floppy[0].presence, 1);
  machine.options.eject = 1;
  EXPECT_EQ(call(kDiskEject, kDrive0), kDiskAlways);
  EXPECT_EQ(machine.floppy[0].presence, 0);
}

TEST_F(FloppyCallTest, LampsAndCosts) {
  uint32_t before = executed_cycles(machine.queue);
  // Taken as a baseline because only the refreshes caused by the reads below matter.
  int refreshes = host.panel_refreshes;
  call(kDiskRead, kDrive0, chr(3, 0, 0, 1), 1024);
  EXPECT_EQ(executed_cycles(machine.queue) - before, 1000u);
  // Presence is 0 for no disk and 1 for a disk at rest; an access raises it to 20, which lights
  // the lamp. A further read finds it lit and asks for no new refresh.
  EXPECT_EQ(machine.floppy[0].presence, 20);
  EXPECT_EQ(host.panel_refreshes, refreshes + 1) << "the lamp came on";
  call(kDiskRead, kDrive0, chr(3, 0, 0, 1), 1024);
  EXPECT_EQ(host.panel_refreshes, refreshes + 1) << "the lamp was on already";
  before = executed_cycles(machine.queue);
  call(kDiskSeek, kDrive0);
  EXPECT_EQ(executed_cycles(machine.queue) - before, 400u);
  before = executed_cycles(machine.queue);
  call(kDiskSense, kDrive0);
  call(kDiskCheck, kDrive0, 0);
  EXPECT_EQ(executed_cycles(machine.queue) - before, 0u);
  // An empty drive's lamp stays off.
  call(kDiskRead, 0x9100, chr(3, 0, 0, 1), 1024);
  EXPECT_EQ(machine.floppy[1].presence, 0);
}

// Graphic VRAM keeps its own layout: a transfer sees it as the CPU does.
TEST_F(FloppyCallTest, GraphicVramIsReadAndWrittenAsTheCpuSeesIt) {
  install_graphic_pages();
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 3), 64, 0xC00100), 0u);
  std::vector<uint8_t> sector = file_part(path, 2048, 64);
  // The same bytes are stored by CPU writes 0x10000 higher, so the two areas can be compared
  // through bus reads without the test knowing how the pages hold them.
  for (uint32_t i = 0; i < 64; ++i) bus_write8(0xC10100 + i, sector[i]);
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(bus_read8(0xC00100 + i), bus_read8(0xC10100 + i)) << i;
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 1, 0, 1), 64, 0xC00100), 1u);
  // Cylinder 1, head 0 is track 2, so its first record is sector 16.
  std::vector<uint8_t> written = file_part(path, 16 * 1024, 64);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(written[i], bus_read8(0xC00100 + i)) << i;
}

// TRAP #15 with D0 = $46 reaches the disk service, never the ROM.
TEST_F(FloppyCallTest, IocsTrapRunsTheDiskService) {
  // The services must be registered before the trap, which looks up the call by the number in D0.
  register_disk_services();
  machine.cpu.regs[0] = 0x46;
  machine.cpu.regs[1] = kDrive0;
  machine.cpu.regs[2] = chr(3, 2, 0, 1);
  machine.cpu.regs[3] = 1024;
  // Registers 0 to 7 are D0 to D7 and 8 to 15 are A0 to A7, so index 9 is A1, the buffer.
  machine.cpu.regs[9] = 0x30000;
  trap_instruction(15);
  EXPECT_EQ(machine.cpu.regs[0], 2u);
  EXPECT_EQ(memory(0x30000, 1024), file_part(path, 32 * 1024, 1024));
}

}  // namespace
}  // namespace koru::test
