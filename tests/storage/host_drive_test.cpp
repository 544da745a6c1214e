// The host drive as KORUDRV.SYS drives it: requests written to the port with the command
// in D0 and the packet at A5, carried out on a temporary host folder.

#include "storage/host_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cpu/memory.h"
#include "support/io_fixture.h"
#include "support/temp_folder.h"
#include "video/io_spr.h"

namespace koru::test {
namespace {

constexpr uint32_t kPacket = 0x10000;
constexpr uint32_t kName = 0x10100;
constexpr uint32_t kName2 = 0x10180;
constexpr uint32_t kFiles = 0x10200;
constexpr uint32_t kFcb = 0x10300;  // kFcb + 0x60 n for the n-th control block
constexpr uint32_t kBuffer = 0x20000;

class HostDriveTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    unit_ = dir_.folder("unit");
    machine.options.hostdir[0].set(unit_);
    ASSERT_EQ(configure_host_drive(), 0);
  }
  void TearDown() override {
    machine.options.hostdir[0].clear();
    configure_host_drive();
    IoTest::TearDown();
  }

  void poke(uint32_t a, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bus_write8(a + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
  }
  std::string peek(uint32_t a, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char>(bus_read8(a + i)));
    return s;
  }

  // A name structure: folder components and "STEM.EXT", Shift JIS.
  void name(uint32_t at, const std::vector<std::string>& folder, const std::string& file) {
    std::string path = "\t";
    for (const std::string& c : folder) path += c + "\t";
    std::string block(88, '\0');
    block.replace(2, path.size(), path);
    std::size_t dot = file.find('.');
    std::string stem = file.substr(0, dot), ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    std::string name1 = stem.substr(0, 8), name2 = stem.size() > 8 ? stem.substr(8) : "";
    name1.resize(8, ' ');
    ext.resize(3, ' ');
    block.replace(67, 8, name1);
    block.replace(75, 3, ext);
    block.replace(78, name2.size(), name2);
    poke(at, block);
  }

  // Runs one request as the driver does and returns the result at +18.
  int32_t request(uint32_t command, uint32_t arg13 = 0, uint32_t arg14 = 0, uint32_t arg18 = 0, uint32_t arg22 = 0) {
    bus_write8(kPacket + 1, 0);
    bus_write8(kPacket + 13, arg13);
    bus_write32(kPacket + 14, arg14);
    bus_write32(kPacket + 18, arg18);
    bus_write32(kPacket + 22, arg22);
    machine.cpu.regs[0] = command;
    machine.cpu.regs[13] = kPacket;
    bus_write8(kHostDrivePort, 0);
    EXPECT_EQ(machine.cpu.regs[0], 0u);
    return static_cast<int32_t>(bus_read32(kPacket + 18));
  }
  int32_t open(const std::vector<std::string>& folder, const std::string& file, uint32_t fcb = kFcb) {
    name(kName, folder, file);
    return request(0x4A, 0, kName, 0, fcb);
  }
  int32_t read(uint32_t length, uint32_t fcb = kFcb, uint32_t buffer = kBuffer) {
    return request(0x4C, 0, buffer, length, fcb);
  }
  uint32_t position(uint32_t fcb = kFcb) { return bus_read32(fcb + 6); }

  // Every name the search for "*.*" with `mask` lists.
  std::set<std::string> listed(uint8_t mask, const std::vector<std::string>& folder = {}) {
    std::set<std::string> out;
    name(kName, folder,
         "????????"
         "??????????.???");
    for (int32_t r = request(0x47, mask, kName, kFiles); r == 0; r = request(0x48, 0, 0, kFiles))
      out.insert(peek(kFiles + 30, 23).c_str());
    return out;
  }

  TempFolder dir_;
  std::string unit_;
};

TEST_F(HostDriveTest, PortAnswersBytesOnly) {
  EXPECT_EQ(bus_read8(0xE9F001), 0x57u);
  EXPECT_EQ(bus_read8(0xE9FFFF), 0x57u);
  EXPECT_TRUE(faults([] { bus_read8(0xE9E001); }));
  EXPECT_TRUE(faults([] { bus_write8(0xE9E001, 0); }));
  EXPECT_TRUE(faults([] { bus_read16(0xE9F000); }));
  EXPECT_TRUE(faults([] { bus_write32(0xE9F000, 0); }));
}

TEST_F(HostDriveTest, InitialiseCountsUnitsWithinTheDrives) {
  bus_write8(kPacket + 22, 2);  // the first unit becomes C:
  request(0x40, 0, 0, 0, 2u << 24);
  EXPECT_EQ(bus_read8(kPacket + 13), 1u);
  request(0x40, 0, 0, 0, 26u << 24);  // no drive letter left
  EXPECT_EQ(bus_read8(kPacket + 13), 0u);
  EXPECT_EQ(request(0x51, 0), 0);
  EXPECT_EQ(bus_read8(kPacket + 13), 0x42u);
  EXPECT_EQ(request(0x52), kHostFailed);
  EXPECT_EQ(request(0x57), 0);
}

TEST_F(HostDriveTest, MissingFoldersAreNoUnits) {
  machine.options.hostdir[1].set(dir_ / "gone");
  set_command_line_host_folders({dir_.folder("extra")});
  std::vector<std::string> report;
  EXPECT_EQ(configure_host_drive(&report), 1);
  set_command_line_host_folders({});
  machine.options.hostdir[1].clear();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find(dir_ / "gone"), std::string::npos);
  EXPECT_EQ(host_drive_folders(), (std::vector<std::string>{unit_, dir_ / "extra"}));
}

TEST_F(HostDriveTest, ReadsAndSeeksInsideTheFile) {
  std::string data;
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>(i));
  write_file(unit_ + "/DATA.BIN", data);
  ASSERT_EQ(open({}, "DATA.BIN"), 0);
  EXPECT_EQ(bus_read32(kFcb + 64), 100u);
  EXPECT_EQ(read(10), 10);
  EXPECT_EQ(peek(kBuffer, 10), data.substr(0, 10));
  EXPECT_EQ(position(), 10u);

  struct Seek {
    uint32_t origin;
    int32_t offset;
    int32_t result;
    uint32_t position_after;
  };
  for (const Seek& s : {Seek{2, -10, 90, 90}, Seek{0, 200, kHostBadSeek, 90}, Seek{1, -5, 85, 85},
                        Seek{1, -86, kHostBadSeek, 85}, Seek{0, 100, 100, 100}, Seek{2, 10, 90, 90}}) {
    EXPECT_EQ(request(0x4E, s.origin, 0, static_cast<uint32_t>(s.offset), kFcb), s.result)
        << s.origin << " " << s.offset;
    EXPECT_EQ(position(), s.position_after);
  }
  // A negative length reads up to the file's size: what is left from the position.
  EXPECT_EQ(read(0xFFFFFFFF), 10);
  EXPECT_EQ(peek(kBuffer, 10), data.substr(90));
  EXPECT_EQ(read(10), 0);
  // A buffer the bus refuses fails the read; devices take theirs through their handlers.
  ASSERT_EQ(request(0x4E, 0, 0, 0, kFcb), 0);
  EXPECT_EQ(read(10, kFcb, 0xEA0000), kHostFailed);  // nothing answers there
  EXPECT_EQ(read(10, kFcb, 0xFFFFFC), kHostFailed);  // past the end of the address space
  EXPECT_EQ(read(10, kFcb, 0xE00000), 10);           // text video memory
  EXPECT_EQ(read(10, kFcb, 0xEB8000), 10);           // the sprite patterns, bytes 10-19
  EXPECT_EQ(machine.sprite.mem[kPcgWord + 4], 0x1213);
  EXPECT_EQ(request(0x4B, 0, 0, 0, kFcb), 0);
  EXPECT_EQ(request(0x4B, 0, 0, 0, kFcb), kHostFailed);  // no slot any more
  EXPECT_EQ(open({}, "NOFILE.BIN"), kHostNotFound);
}

TEST_F(HostDriveTest, CreatesWritesAndDatesAFile) {
  name(kName, {}, "NEW.TXT");
  ASSERT_EQ(request(0x49, 0x20, kName, 1, kFcb), 0);
  poke(kBuffer, "hello");
  EXPECT_EQ(request(0x4D, 0, kBuffer, 5, kFcb), 5);
  EXPECT_EQ(bus_read32(kFcb + 64), 5u);
  uint32_t when = (46u << 9 | 12u << 5 | 24u) << 16 | (12u << 11 | 34u << 5 | 28u);  // 2026-12-24 12:34:56
  EXPECT_EQ(request(0x4F, 0, 0, when, kFcb), 0);
  EXPECT_EQ(request(0x4F, 0, 0, 0, kFcb), static_cast<int32_t>(when));
  EXPECT_EQ(request(0x4B, 0, 0, 0, kFcb), 0);
  EXPECT_EQ(read_file(unit_ + "/NEW.TXT"), "hello");
  struct stat st {};
  ASSERT_EQ(::stat((unit_ + "/NEW.TXT").c_str(), &st), 0);
  struct tm tm {};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2026);
  EXPECT_EQ(tm.tm_hour, 12);
  EXPECT_EQ(tm.tm_sec, 56);
  // A new file is not made over an existing one.
  EXPECT_EQ(request(0x49, 0x20, kName, 0, kFcb), kHostFailed);
}

TEST_F(HostDriveTest, FoldersRenameDeleteAndAttributes) {
  name(kName, {}, "SUB");
  ASSERT_EQ(request(0x42, 0, kName), 0);
  EXPECT_TRUE(std::filesystem::is_directory(unit_ + "/SUB"));
  name(kName, {"sub"}, "");
  EXPECT_EQ(request(0x41, 0, kName), 0);
  write_file(unit_ + "/SUB/a.txt", "x");
  name(kName, {"SUB"}, "A.TXT");
  name(kName2, {"SUB"}, "B.TXT");
  EXPECT_EQ(request(0x44, 0, kName, kName2), 0);
  EXPECT_TRUE(file_exists(unit_ + "/SUB/B.TXT"));
  name(kName, {"SUB"}, "B.TXT");
  EXPECT_EQ(request(0x46, 0xFF, kName), 0x20);
  EXPECT_EQ(request(0x46, 0x01, kName), 0x21);  // read-only: no write permission on the host
  EXPECT_EQ(request(0x46, 0x20, kName), 0x20);
  name(kName, {}, "SUB");
  EXPECT_EQ(request(0x43, 0, kName), kHostFailed);  // not empty
  name(kName, {"SUB"}, "B.TXT");
  EXPECT_EQ(request(0x45, 0, kName), 0);
  name(kName, {}, "SUB");
  EXPECT_EQ(request(0x43, 0, kName), 0);
  EXPECT_FALSE(file_exists(unit_ + "/SUB"));
  EXPECT_EQ(request(0x41, 0, kName), kHostNotFound);
}

// Only names Human68k can hold are listed: none with "[]=+" or other characters outside
// its rules, none without a Shift JIS form; folders and files by the mask.
TEST_F(HostDriveTest, SearchListsOnlyNamesTheSystemCanHold) {
  for (const char* f : {"a+b.txt", "x[1].txt", "k=v", "ok.txt", "Mixed.Txt", "日本語.txt", "é€😀.txt",
                        "toolongstem12345678.txt", "long name.txt", "exactly18charstem.x"})
    write_file(unit_ + "/" + f, "1");
  std::filesystem::create_directory(unit_ + "/sub");
  std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA.txt";  // 日本語.txt in Shift JIS
  EXPECT_EQ(listed(0x30), (std::set<std::string>{"ok.txt", "Mixed.Txt", japanese, "exactly18charstem.x", "sub"}));
  EXPECT_EQ(listed(0x20).count("sub"), 0u);
  EXPECT_EQ(listed(0x10), (std::set<std::string>{"sub"}));
  EXPECT_EQ(listed(0x08), (std::set<std::string>{"unit"}));  // the volume name
  // Lookups ignore case.
  EXPECT_EQ(open({}, "MIXED.TXT"), 0);
  name(kName, {}, "OK.???");
  EXPECT_EQ(request(0x47, 0x20, kName, kFiles), 0);
  EXPECT_STREQ(peek(kFiles + 30, 23).c_str(), "ok.txt");
  EXPECT_EQ(request(0x48, 0, 0, kFiles), kHostNotFound);
  machine.options.longname = 0;  // then only 8.3 names
  EXPECT_EQ(listed(0x20).count("exactly18charstem.x"), 0u);
}

// The 65th open file takes the slot of the file opened first; that one's control block
// then names no open file.
TEST_F(HostDriveTest, SixtyFifthOpenFileTakesTheOldestSlot) {
  write_file(unit_ + "/F.TXT", "abc");
  for (uint32_t i = 0; i <= kHostOpenFiles; ++i) ASSERT_EQ(open({}, "F.TXT", kFcb + 0x60 * i), 0) << i;
  EXPECT_EQ(read(3, kFcb), kHostFailed);
  EXPECT_EQ(request(0x4B, 0, 0, 0, kFcb), kHostFailed);
  EXPECT_EQ(read(3, kFcb + 0x60), 3);
  EXPECT_EQ(read(3, kFcb + 0x60 * kHostOpenFiles), 3);
}

// Nothing outside the unit's folder is reachable, whatever the name says.
TEST_F(HostDriveTest, RequestsStayInsideTheFolder) {
  write_file(dir_ / "SECRET.TXT", "secret");
  ASSERT_EQ(::symlink("/", (unit_ + "/root").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "SECRET.TXT").c_str(), (unit_ + "/LINK.TXT").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.path().c_str(), (unit_ + "/up").c_str()), 0);
  struct Case {
    std::vector<std::string> folder;
    std::string file;
  };
  for (const Case& c : {Case{{".."}, "SECRET.TXT"}, Case{{"sub", "..", ".."}, "SECRET.TXT"}, Case{{"/etc"}, "passwd"},
                        Case{{dir_.path()}, "SECRET.TXT"}, Case{{"root", "etc"}, "passwd"}, Case{{"up"}, "SECRET.TXT"},
                        Case{{}, "LINK.TXT"}, Case{{}, "\xFF\xFE.TXT"}, Case{{"\x81"}, "SECRET.TXT"}}) {
    std::string where;
    for (const std::string& f : c.folder) where += f + "/";
    SCOPED_TRACE(where + c.file);
    EXPECT_EQ(open(c.folder, c.file), kHostNotFound);
    name(kName, c.folder, c.file);
    EXPECT_EQ(request(0x45, 0, kName), kHostNotFound);
    EXPECT_EQ(request(0x46, 0x01, kName), kHostNotFound);
  }
  name(kName, {"root"}, "");
  EXPECT_EQ(request(0x41, 0, kName), kHostNotFound);
  name(kName, {"up"}, "NEW.TXT");
  EXPECT_EQ(request(0x49, 0x20, kName, 1, kFcb), kHostNotFound);
  // Creating over the link writes nothing through it.
  name(kName, {}, "LINK.TXT");
  EXPECT_EQ(request(0x49, 0x20, kName, 1, kFcb), kHostFailed);
  EXPECT_EQ(read_file(dir_ / "SECRET.TXT"), "secret");
  EXPECT_TRUE(listed(0x30).empty());  // links are not shown
}

// A FIFO is no file: opening or replacing it fails at once instead of waiting for a peer.
TEST_F(HostDriveTest, FifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((unit_ + "/PIPE.TXT").c_str(), 0666), 0);
  EXPECT_EQ(open({}, "PIPE.TXT"), kHostNotFound);
  name(kName, {}, "PIPE.TXT");
  EXPECT_EQ(request(0x49, 0x20, kName, 1, kFcb), kHostFailed);
  EXPECT_TRUE(listed(0x30).empty());
}

}  // namespace
}  // namespace koru::test
