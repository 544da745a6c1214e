// The host drive as KORUDRV.SYS drives it: requests written to the port with the command
// in D0 and the packet at A5, carried out on a temporary host folder.

#include "storage/host_drive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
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
  // OPEN in a mode of the control block: 0 read, 1 write, 2 both.
  int32_t open(const std::vector<std::string>& folder, const std::string& file, uint32_t fcb = kFcb, uint8_t mode = 0) {
    name(kName, folder, file);
    bus_write8(fcb + 14, mode);
    return request(0x4A, 0, kName, 0, fcb);
  }
  int32_t create(const std::string& file, uint32_t replace, uint8_t attribute = 0x20, uint32_t fcb = kFcb) {
    name(kName, {}, file);
    return request(0x49, attribute, kName, replace, fcb);
  }
  int32_t read(uint32_t length, uint32_t fcb = kFcb, uint32_t buffer = kBuffer) {
    return request(0x4C, 0, buffer, length, fcb);
  }
  int32_t write(const std::string& data, uint32_t fcb = kFcb) {
    poke(kBuffer, data);
    return request(0x4D, 0, kBuffer, static_cast<uint32_t>(data.size()), fcb);
  }
  int32_t close(uint32_t fcb = kFcb) { return request(0x4B, 0, 0, 0, fcb); }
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
  // CHDIR's structure holds the whole folder in its path, and its last component again
  // in the name fields.
  name(kName, {"sub"}, "SUB");
  EXPECT_EQ(request(0x41, 0, kName), 0);
  name(kName, {}, "SUB");
  EXPECT_EQ(request(0x41, 0, kName), 0);  // the root
  name(kName, {"SUB", "SUB"}, "SUB");
  EXPECT_EQ(request(0x41, 0, kName), kHostNotFound);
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
  name(kName, {"SUB"}, "SUB");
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

// The table holds 64 open files; one more is refused with "too many open files" before
// anything is done to the host file, and a closed file's slot serves the next open.
TEST_F(HostDriveTest, OpenFilesAreLimitedToTheTable) {
  write_file(unit_ + "/F.TXT", "abc");
  for (uint32_t i = 0; i < kHostOpenFiles; ++i) ASSERT_EQ(open({}, "F.TXT", kFcb + 0x60 * i), 0) << i;
  uint32_t extra = kFcb + 0x60 * kHostOpenFiles;
  EXPECT_EQ(open({}, "F.TXT", extra), kHostTooManyFiles);
  EXPECT_EQ(create("F.TXT", 1, 0x20, extra), kHostTooManyFiles);
  EXPECT_EQ(create("NEW.TXT", 0, 0x20, extra), kHostTooManyFiles);
  EXPECT_EQ(read_file(unit_ + "/F.TXT"), "abc");
  EXPECT_FALSE(file_exists(unit_ + "/NEW.TXT"));
  EXPECT_EQ(read(3, kFcb), 3);  // the first file is still open
  EXPECT_EQ(close(kFcb + 0x60), 0);
  EXPECT_EQ(open({}, "F.TXT", extra), 0);
  EXPECT_EQ(read(3, extra), 3);
}

// A read-only file (no write permission for its owner: the read-only attribute, which
// binds root too) is never changed: CREATE over it, OPEN for writing and DELETE answer
// "書き込み禁止" (-19), and a handle opened for reading does not write. A file created
// with the read-only attribute is read-only on the host, while its own handle still
// writes.
TEST_F(HostDriveTest, ReadOnlyFilesAreNotChanged) {
  write_file(unit_ + "/RO.TXT", "old");
  ASSERT_EQ(::chmod((unit_ + "/RO.TXT").c_str(), 0444), 0);
  EXPECT_EQ(create("RO.TXT", 1), kHostWriteProtected);
  EXPECT_EQ(open({}, "RO.TXT", kFcb, 1), kHostWriteProtected);
  EXPECT_EQ(open({}, "RO.TXT", kFcb, 2), kHostWriteProtected);
  name(kName, {}, "RO.TXT");
  EXPECT_EQ(request(0x45, 0, kName), kHostWriteProtected);
  ASSERT_EQ(open({}, "RO.TXT", kFcb, 0), 0);
  EXPECT_LT(write("new"), 0);
  EXPECT_EQ(read(3), 3);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(unit_ + "/RO.TXT"), "old");

  write_file(unit_ + "/RW.TXT", "old");
  ASSERT_EQ(open({}, "RW.TXT", kFcb, 1), 0);  // write only
  EXPECT_LT(read(3), 0);
  EXPECT_EQ(write("new"), 3);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(unit_ + "/RW.TXT"), "new");

  ASSERT_EQ(create("MADE.TXT", 0, 0x21), 0);
  EXPECT_EQ(write("data"), 4);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(unit_ + "/MADE.TXT"), "data");
  struct stat st {};
  ASSERT_EQ(::stat((unit_ + "/MADE.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  name(kName, {}, "MADE.TXT");
  EXPECT_EQ(request(0x46, 0xFF, kName), 0x21);
}

// A write the host refuses is an error in the packet, not a count: here the file-size
// limit of the process (which binds root too) stands for a full disk. A write cut short
// gives the count that was written.
TEST_F(HostDriveTest, FailedWritesAreErrors) {
  // Files of this process end at 4096 bytes for the test's length; a write past that
  // fails with EFBIG instead of the signal.
  struct FileSizeLimit {
    struct rlimit saved {};
    struct sigaction old_action {};
    FileSizeLimit() {
      ::getrlimit(RLIMIT_FSIZE, &saved);
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGXFSZ, &ignore, &old_action);
      struct rlimit small = saved;
      small.rlim_cur = 4096;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &saved);
      ::sigaction(SIGXFSZ, &old_action, nullptr);
    }
  } limit;

  ASSERT_EQ(create("BIG.DAT", 0), 0);
  std::string block(3000, 'x');
  EXPECT_EQ(write(block), 3000);
  EXPECT_EQ(write(block), 1096);  // what fits
  EXPECT_EQ(write(block), kHostDiskFull);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(std::filesystem::file_size(unit_ + "/BIG.DAT"), 4096u);
}

// An open file is the host file it was when opened, for its whole life: a file put in
// its place on the host, or its removal, changes nothing for the program, whose writes
// land in the file it opened.
TEST_F(HostDriveTest, OpenFileKeepsItsHostFile) {
  write_file(unit_ + "/F.TXT", "original");
  ASSERT_EQ(open({}, "F.TXT", kFcb, 2), 0);
  ASSERT_EQ(::link((unit_ + "/F.TXT").c_str(), (dir_ / "kept").c_str()), 0);
  write_file(unit_ + "/NEW.TMP", "from the host");
  ASSERT_EQ(::rename((unit_ + "/NEW.TMP").c_str(), (unit_ + "/F.TXT").c_str()), 0);
  EXPECT_EQ(write("OVER"), 4);
  EXPECT_EQ(read(4), 4);
  EXPECT_EQ(peek(kBuffer, 4), "inal");
  ASSERT_EQ(::unlink((unit_ + "/F.TXT").c_str()), 0);
  EXPECT_EQ(write("!"), 1);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(dir_ / "kept"), "OVERinal!");
  EXPECT_FALSE(file_exists(unit_ + "/F.TXT"));
}

// The open files and searches are the machine's record: each file with its descriptor,
// host path, mode and position, each search with its folder, pattern, attributes and
// place in the listing. The reset closes every descriptor and forgets every search; a
// record loaded back is opened and listed again from what it holds.
TEST_F(HostDriveTest, OpenFilesAndSearchesLiveInTheRecord) {
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  std::filesystem::create_directory(unit_ + "/Sub");
  write_file(unit_ + "/Sub/Data.bin", "0123456789");
  for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "D.DOC"}) write_file(unit_ + "/Sub/" + f, f);
  auto base = open_descriptors();
  ASSERT_EQ(open({"SUB"}, "DATA.BIN", kFcb, 2), 0);
  ASSERT_EQ(open({"SUB"}, "D.DOC", kFcb + 0x60, 0), 0);
  ASSERT_EQ(read(4), 4);
  name(kName, {"sub"}, "?.TXT");
  ASSERT_EQ(request(0x47, 0x20, kName, kFiles), 0);
  EXPECT_STREQ(peek(kFiles + 30, 23).c_str(), "A.TXT");
  EXPECT_EQ(open_descriptors(), base + 2);

  const HostOpenFile& f = machine.host_drive.files[0];
  EXPECT_TRUE(f.used);
  EXPECT_EQ(f.path.view(), "Sub/Data.bin");
  EXPECT_EQ(f.mode, kHostOpenReadWrite);
  EXPECT_EQ(f.position, 4u);
  EXPECT_GE(f.fd, 0);
  uint32_t id = bus_read32(kFiles + 2);
  const HostSearch& s = machine.host_drive.searches[id % kHostSearches];
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.folder.view(), "Sub");
  EXPECT_EQ(s.stem_pattern.view(), "?                 ");
  EXPECT_EQ(s.ext_pattern.view(), "TXT");
  EXPECT_EQ(s.attributes, 0x20);
  EXPECT_EQ(s.position, 1u);

  // A load of the record: the running files are closed, the record comes back from
  // elsewhere, and whatever it names is opened and listed again. A file gone in between
  // is dropped.
  HostDriveState saved = machine.host_drive;
  reset_host_drive();
  EXPECT_EQ(open_descriptors(), base);
  EXPECT_EQ(read(2), kHostFailed);
  EXPECT_EQ(request(0x48, 0, 0, kFiles), kHostNotFound);
  ASSERT_EQ(::unlink((unit_ + "/Sub/D.DOC").c_str()), 0);
  machine.host_drive = saved;
  restore_host_drive();
  EXPECT_EQ(open_descriptors(), base + 1);
  EXPECT_EQ(read(2), 2);
  EXPECT_EQ(peek(kBuffer, 2), "45");
  EXPECT_EQ(read(2, kFcb + 0x60), kHostFailed);
  EXPECT_EQ(request(0x48, 0, 0, kFiles), 0);  // the listing is made again
  EXPECT_STREQ(peek(kFiles + 30, 23).c_str(), "B.TXT");

  // Human68k starting again has the same effect as the reset.
  request(0x40);
  EXPECT_EQ(open_descriptors(), base);
  EXPECT_FALSE(machine.host_drive.files[0].used);
  EXPECT_EQ(machine.host_drive.searches[id % kHostSearches].id, 0u);
}

// A search lists its folder once, at its first request, in the order of the names; the
// later requests go through that listing, whatever the folder does meanwhile.
TEST_F(HostDriveTest, SearchListsItsFolderOnce) {
  for (const char* f : {"C.TXT", "A.TXT", "B.TXT"}) write_file(unit_ + "/" + f, f);
  name(kName, {}, "?.TXT");
  ASSERT_EQ(request(0x47, 0x20, kName, kFiles), 0);
  EXPECT_STREQ(peek(kFiles + 30, 23).c_str(), "A.TXT");
  ASSERT_EQ(::unlink((unit_ + "/B.TXT").c_str()), 0);
  write_file(unit_ + "/D.TXT", "d");
  EXPECT_EQ(request(0x48, 0, 0, kFiles), 0);
  EXPECT_STREQ(peek(kFiles + 30, 23).c_str(), "B.TXT");
  EXPECT_EQ(bus_read32(kFiles + 26), 5u);  // its size when listed
  EXPECT_EQ(request(0x48, 0, 0, kFiles), 0);
  EXPECT_STREQ(peek(kFiles + 30, 23).c_str(), "C.TXT");
  EXPECT_EQ(request(0x48, 0, 0, kFiles), kHostNotFound);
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
