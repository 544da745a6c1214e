// The disk calls on hard-disk units: the hdU.hdf files of 256-byte records in the start
// folder, the old .xdf names, the format call and the boot-record guard.

#include <filesystem>

#include "guard/virus_warn.h"
#include "storage/disk_fixture.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// Places the unit number in bits 8 and up of the unit word and sets bit 15, which marks the
// hard-disk class: kUnit(2) is 0x8200. The shift binds tighter than the OR, so no parentheses are
// needed.
constexpr uint32_t kUnit(uint32_t u) { return 0x8000 | u << 8; }

using HardDiskTest = DiskTest;

// With no image in the folder, seek and recalibrate answer with their own code, 0xFFFFFF2A, while
// the transfer calls give kHdFailed. The final check matters because of the write: a failed write
// must not leave a new image behind.
TEST_F(HardDiskTest, AbsentUnit) {
  EXPECT_EQ(call(kDiskSense, kUnit(2)), kHdFailed);
  EXPECT_EQ(call(kDiskSeek, kUnit(2)), 0xFFFFFF2Au);
  EXPECT_EQ(call(kDiskRecalibrate, kUnit(2)), 0xFFFFFF2Au);
  EXPECT_EQ(call(kDiskRead, kUnit(2), 0, 256), kHdFailed);
  EXPECT_EQ(call(kDiskWrite, kUnit(2), 40, 256), kHdFailed);
  EXPECT_EQ(call(kDiskVerify, kUnit(2), 0, 256), kHdFailed);
  EXPECT_EQ(call(kDiskReadDiagnostic, kUnit(2)), kHdFailed);
  EXPECT_EQ(call(kDiskCheck, kUnit(2), 0), 0x04u);
  EXPECT_FALSE(fs::exists(folder.file("hd2.hdf")));
}

// Record numbers turn into file offsets by a factor of 256. After a transfer D2 names the last
// record touched, not the one after it, while A1 points just past the last byte.
TEST_F(HardDiskTest, ReadWriteAndPositions) {
  std::string path = image("hd1.hdf", patterned(64 * 256));
  EXPECT_EQ(call(kDiskSense, kUnit(1)), kDiskPresent);
  EXPECT_EQ(call(kDiskSeek, kUnit(1)), 0u);
  EXPECT_EQ(call(kDiskRecalibrate, kUnit(1)), 0x21000000u);
  EXPECT_EQ(call(kDiskCheck, kUnit(1), 0), 0x0Au) << "a hard disk reports write protection";

  // Record 10 starts at byte 2560; 512 bytes cover records 10 and 11, so D2 ends at 11 and D3 has
  // counted down to 0.
  EXPECT_EQ(call(kDiskRead, kUnit(1), 10, 512), 0u);
  EXPECT_EQ(memory(0x10000, 512), file_part(path, 2560, 512));
  EXPECT_EQ(d2(), 11u);
  EXPECT_EQ(d3(), 0u);
  EXPECT_EQ(a1(), 0x10000u + 512);
  EXPECT_EQ(machine.hd_led, 6);

  for (int i = 0; i < 700; ++i) machine.ram[0x20000 + i] = static_cast<uint8_t>(i * 3);
  // 700 bytes fill records 40 and 41 and part of 42. D2 ends at 42, yet A1 advances by the exact
  // byte count, not by whole records.
  EXPECT_EQ(call(kDiskWrite, kUnit(1), 40, 700, 0x20000), 0u);
  EXPECT_EQ(file_part(path, 40 * 256, 700), memory(0x20000, 700));
  EXPECT_EQ(d2(), 42u);
  EXPECT_EQ(a1(), 0x20000u + 700);

  EXPECT_EQ(call(kDiskVerify, kUnit(1), 5, 300), 0u);
  EXPECT_EQ(d2(), 6u);
  EXPECT_EQ(call(kDiskRead, kUnit(1), 5, 0), 0u);
  EXPECT_EQ(d2(), 5u) << "an empty transfer leaves the record";

  // A read past the image's end fails and changes nothing.
  EXPECT_EQ(call(kDiskRead, kUnit(1), 63, 512), kHdFailed);
  EXPECT_EQ(d2(), 63u);
  EXPECT_EQ(d3(), 512u);

  // These calls have a fixed answer on a present hard disk. Writing deleted data and reading an ID
  // answer with kFdFailed, not kHdFailed.
  struct {
    uint32_t number;
    uint32_t result;
  } fixed[] = {{kDiskInitialise, kDiskPresent}, {kDiskAssign, 0},
               {kDiskWriteDeleted, kFdFailed},  {kDiskReadId, kFdFailed},
               {kDiskBadFormat, kDiskAlways},   {kDiskEject, kDiskAlways}};
  for (const auto& f : fixed) EXPECT_EQ(call(f.number, kUnit(1), 0, 0), f.result) << std::hex << f.number;
  EXPECT_TRUE(fs::exists(path)) << "eject leaves a hard disk alone";
}

TEST_F(HardDiskTest, BootRecordsAreGuarded) {
  std::string path = image("hd1.hdf", patterned(64 * 256));
  // One refusal for each guarded record in the loop below; the question count then shows that each
  // write asked exactly once.
  host.guard_answers.assign(5, GuardAnswer::kRefuse);
  std::vector<uint8_t> before = read_file_bytes(path);
  for (uint32_t record : {0u, 3u, 33u, 34u, 36u}) {
    EXPECT_EQ(call(kDiskWrite, kUnit(1), record, 256), kHdFailed) << record;
  }
  EXPECT_EQ(read_file_bytes(path), before);
  EXPECT_EQ(host.guard_questions.size(), 5u);
  EXPECT_EQ(host.guard_questions[0].first, kGuardHardDisk);
  EXPECT_EQ(host.guard_questions[0].second, "ハードディスクのIPL領域の書き換えを検出しました");
  // Records 4-32 and from 37 on are not asked about, and only the first record counts.
  for (uint32_t record : {4u, 32u, 37u}) EXPECT_EQ(call(kDiskWrite, kUnit(1), record, 256), 0u) << record;
  // 2048 bytes are records 30 to 37, so this write runs across the guarded 33 to 36 without a
  // question.
  EXPECT_EQ(call(kDiskWrite, kUnit(1), 30, 2048), 0u);
  EXPECT_EQ(host.guard_questions.size(), 5u);
}

// A write to unit 0 is a write like any other: the run goes on.
TEST_F(HardDiskTest, WriteToUnitZeroKeepsTheMachineRunning) {
  image("hd0.hdf", patterned(64 * 256));
  // Starts from cleared flags, so a stop or leave flag found afterwards was raised during the
  // call.
  run_flags_store(0);
  EXPECT_EQ(call(kDiskWrite, kUnit(0), 40, 256), 0u);
  EXPECT_EQ(run_flags_load() & (kRunStop | kRunLeave), 0u);
}

// SASI addresses 2^21 records: nothing is written beyond, so a program cannot make an
// image file of a terabyte.
TEST_F(HardDiskTest, NothingIsWrittenBeyondTheLastSasiRecord) {
  std::string path = image("hd1.hdf", patterned(64 * 256));
  // 0x1FFFFF is the last valid record. Unlike a read, a write past the image's end succeeds and
  // extends the file, here from 64 records to 0x200000 * 256 bytes (512 MiB).
  EXPECT_EQ(call(kDiskWrite, kUnit(1), 0x1FFFFF, 256), 0u);
  EXPECT_EQ(fs::file_size(path), 0x200000u * 256);
  // One byte more would need record 0x200000, so the whole transfer is refused.
  EXPECT_EQ(call(kDiskWrite, kUnit(1), 0x1FFFFF, 257), kHdFailed);
  EXPECT_EQ(call(kDiskWrite, kUnit(1), 0xFFFFFF00, 256), kHdFailed);
  // A format covers 33 records, and 0x1FFFF0 + 33 passes the limit although its first record is
  // valid. Unit 5 has no image, so the range must be checked before the missing file is created.
  EXPECT_EQ(call(kDiskFormat, kUnit(1), 0x1FFFF0), kHdFailed);
  EXPECT_EQ(call(kDiskFormat, kUnit(5), 0xFFFFFF), kHdFailed);
  EXPECT_EQ(fs::file_size(path), 0x200000u * 256);
  EXPECT_FALSE(fs::exists(folder.file("hd5.hdf")));
}

// Unit words below 0x8000 are no hard disk (and no floppy drive either).
TEST_F(HardDiskTest, UnitWordsOutsideTheHardDiskClassNameNoUnit) {
  // A floppy sits in drive 1 so that a unit word of 0x0100 wrongly routed there would show up as
  // changed bytes.
  std::string floppy = raw_image();
  ASSERT_TRUE(insert_image(1, floppy));
  std::vector<uint8_t> before = read_file_bytes(floppy);
  EXPECT_EQ(call(kDiskSense, 0x0100), kHdFailed);
  EXPECT_EQ(call(kDiskRead, 0x0100, 0, 256), kHdFailed);
  EXPECT_EQ(call(kDiskWrite, 0x0100, 40, 256), kHdFailed);
  EXPECT_EQ(call(kDiskFormat, 0x0100, 40), kHdFailed);
  EXPECT_EQ(call(kDiskCheck, 0x0100, 0), 0x04u);
  EXPECT_EQ(read_file_bytes(floppy), before);
}

// A format always covers 33 records, 33 * 256 = 8448 bytes, which is the whole size of a newly
// created image when D2 is 0.
TEST_F(HardDiskTest, FormatCreatesAMissingUnit) {
  EXPECT_EQ(call(kDiskFormat, kUnit(3), 0), 0u);
  std::vector<uint8_t> made = read_file_bytes(folder.file("hd3.hdf"));
  EXPECT_EQ(made, std::vector<uint8_t>(8448, 0));
  EXPECT_TRUE(host.guard_questions.empty()) << "formatting is not guarded";
  // Formatting an existing unit zeroes 33 records from D2 and keeps the rest.
  std::string path = image("hd4.hdf", patterned(100 * 256));
  // Records 50 to 82 are zeroed; the bytes just before record 50 and at the start of record 83
  // must survive.
  EXPECT_EQ(call(kDiskFormat, kUnit(4), 50, 0, 0x1234), 0u);
  std::vector<uint8_t> after = read_file_bytes(path);
  ASSERT_EQ(after.size(), 100u * 256);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 50 * 256, after.begin() + 83 * 256), std::vector<uint8_t>(8448, 0));
  EXPECT_EQ(after[50 * 256 - 1], image_byte(50 * 256 - 1));
  EXPECT_EQ(after[83 * 256], image_byte(83 * 256));
  EXPECT_EQ(d2(), 50u) << "format changes no register";
  EXPECT_EQ(a1(), 0x1234u);
}

// The single expected message covers three reads and a format, so the notice is not repeated per
// call.
TEST_F(HardDiskTest, OldXdfNameWorksWithANoticeOnce) {
  std::string path = image("hd0.xdf", patterned(64 * 256));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call(kDiskRead, kUnit(0), 2, 256), 0u);
    EXPECT_EQ(memory(0x10000, 256), file_part(path, 512, 256));
  }
  EXPECT_EQ(call(kDiskFormat, kUnit(0), 60), 0u);
  EXPECT_FALSE(fs::exists(folder.file("hd0.hdf"))) << "the format call uses the old file";
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("拡張子変更のお知らせ|", 0), 0u) << host.messages[0];
  EXPECT_NE(host.messages[0].find("HD0.XDF以降をHD0.HDFの様にrenameしてお使いください"), std::string::npos);
  // With both names the new one is used.
  std::string hdf = image("hd0.hdf", std::vector<uint8_t>(64 * 256, 0x77));
  EXPECT_EQ(call(kDiskRead, kUnit(0), 2, 256), 0u);
  EXPECT_EQ(memory(0x10000, 256), std::vector<uint8_t>(256, 0x77));
}

}  // namespace
}  // namespace koru::test
