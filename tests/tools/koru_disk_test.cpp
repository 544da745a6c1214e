// koru-disk run as a user runs it: images made, filled and read back, and the refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/run_koru.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

KoruRun disk(const TempFolder& dir, const std::vector<std::string>& args) {
  KoruRunOptions o;
  o.timeout_ms = 20000;  // a run that waits on a pipe is killed, and fails its test
  return run_koru_disk(dir.path(), args, o);
}

// The kind of what is at `path` (a link not followed), for "left as it was".
fs::file_type kind_of(const std::string& path) { return fs::symlink_status(path).type(); }

// A linear congruential generator with a fixed seed: the same n gives the same bytes in every run,
// and a shorter result is a prefix of a longer one. The multiplication wraps at 32 bits by design
// of the unsigned type, and the top byte is taken because the low bits of such a generator repeat
// after short periods.
std::string some_bytes(std::size_t n) {
  std::string s(n, 0);
  uint32_t x = 0x2468ACE1;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

time_t mtime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtime;
}

// Sets access and modification time alike, with zero nanoseconds, so that mtime() can give back
// exactly t.
void set_mtime(const std::string& path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(KoruDisk, ListsTheFilesOfTheHumanFloppy) {
  KORU_FIXTURE(image, "disks/human302.xdf");
  TempFolder dir;
  KoruRun root = disk(dir, {"ls", image});
  ASSERT_EQ(root.status, 0) << root.err;
  for (const char* name : {"HUMAN.SYS", "COMMAND.X", "CONFIG.SYS", "AUTOEXEC.BAT"})
    EXPECT_NE(root.out.find(name), std::string::npos) << name << "\n" << root.out;
  // The match includes the column order and spacing of ls: size or <DIR>, date and time, then the
  // name.
  EXPECT_NE(root.out.find("<DIR>  2026-12-22 13:45  BIN"), std::string::npos) << root.out;
  EXPECT_NE(root.out.find("58496  2026-12-22 13:45  HUMAN.SYS"), std::string::npos) << root.out;
  KoruRun bin = disk(dir, {"ls", image, "/bin"});
  ASSERT_EQ(bin.status, 0) << bin.err;
  EXPECT_NE(bin.out.find("CHKDSK.X"), std::string::npos) << bin.out;
}

// Put then get gives the same bytes and date, in the root and in a folder with a
// Japanese name, on a floppy and on a hard disk; another FAT reader finds the file too.
TEST(KoruDisk, PutThenGetKeepsBytesAndDate) {
  struct Case {
    std::vector<std::string> make;
    std::string image;
  };
  for (const Case& c :
       {Case{{"new", "blank.xdf"}, "blank.xdf"}, Case{{"new", "blank.hdf", "--size", "10"}, "blank.hdf"}}) {
    SCOPED_TRACE(c.image);
    TempFolder dir;
    ASSERT_EQ(disk(dir, c.make).status, 0);
    std::string data = some_bytes(5000);
    write_file(dir / "長い名前ファイル.txt", data);
    time_t when = 1600000000;  // an even second: DOS times have 2-second steps
    set_mtime(dir / "長い名前ファイル.txt", when);
    ASSERT_EQ(disk(dir, {"mkdir", c.image, "日本語"}).status, 0);
    KoruRun put = disk(dir, {"put", c.image, dir / "長い名前ファイル.txt", "日本語"});
    ASSERT_EQ(put.status, 0) << put.err;
    ASSERT_EQ(disk(dir, {"put", c.image, dir / "長い名前ファイル.txt", "ROOT.DAT"}).status, 0);
    KoruRun ls = disk(dir, {"ls", c.image, "日本語"});
    EXPECT_NE(ls.out.find("5000"), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find("長い名前ファイル.txt"), std::string::npos) << ls.out;

    // The extension is asked for in capitals though it was stored in lower case, so the lookup has
    // to ignore case.
    KoruRun get = disk(dir, {"get", c.image, "日本語/長い名前ファイル.TXT", dir / "back.txt"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(read_file(dir / "back.txt"), data);
    EXPECT_EQ(mtime(dir / "back.txt"), when);

    std::vector<uint8_t> bytes = read_file_bytes(dir / c.image);
    // The hard disk's volume starts at record 33 of 256 bytes, byte 8448; a floppy's starts at
    // byte 0. FatVolume refers to the bytes without copying them, so the vector must outlive it.
    FatVolume fat(bytes, c.image == "blank.hdf" ? 33 * 256 : 0);
    ASSERT_TRUE(fat.valid());
    if (c.image == "blank.xdf") {
      EXPECT_EQ(fat.read_root_file("ROOT.DAT"), data);
    }

    EXPECT_NE(disk(dir, {"rm", c.image, "日本語"}).status, 0);  // not empty
    EXPECT_EQ(disk(dir, {"rm", c.image, "日本語/長い名前ファイル.txt"}).status, 0);
    EXPECT_EQ(disk(dir, {"rm", c.image, "日本語"}).status, 0);
    EXPECT_EQ(disk(dir, {"ls", c.image}).out.find("日本語"), std::string::npos);
  }
}

// The layout of a blank floppy is Human68k's: 1024-byte sectors, one reserved, two FATs
// of two sectors, 192 root entries, media 0xFE.
TEST(KoruDisk, BlankFloppyHasHumanLayout) {
  TempFolder dir;
  ASSERT_EQ(disk(dir, {"new", "a.xdf"}).status, 0);
  std::vector<uint8_t> b = read_file_bytes(dir / "a.xdf");
  // Stops the test on a wrong size, since the checks below index into the bytes.
  ASSERT_EQ(b.size(), 1261568u);
  // Two-byte fields are stored low byte first: 0x00, 0x04 reads as 0x0400, which is 1024.
  EXPECT_EQ(b[11] | b[12] << 8, 1024);
  EXPECT_EQ(b[13], 1);
  EXPECT_EQ(b[16], 2);
  EXPECT_EQ(b[17] | b[18] << 8, 192);
  // 1232 sectors of 1024 bytes make the 1261568 bytes checked above.
  EXPECT_EQ(b[19] | b[20] << 8, 1232);
  EXPECT_EQ(b[21], 0xFE);
  EXPECT_EQ(b[22] | b[23] << 8, 2);
  EXPECT_EQ(b[1024], 0xFE);
  // The second FAT follows the reserved sector and the two sectors of the first: 1024 + 2048 =
  // 3072. Both copies begin with the media byte.
  EXPECT_EQ(b[2048 + 1024], 0xFE);
}

// Another FAT checker finds nothing wrong with images koru-disk made and changed (the
// hard disk's partition checked from its first record).
TEST(KoruDisk, ImagesPassAnotherFatChecker) {
  if (std::system("command -v fsck.fat >/dev/null 2>&1") != 0) GTEST_SKIP() << "fsck.fat (dosfstools) not installed";
  TempFolder dir;
  // At 1024 bytes a cluster, as on the floppy, 70000 bytes need 69 clusters, so the checker has
  // long chains to follow.
  write_file(dir / "data.bin", some_bytes(70000));
  for (const std::vector<std::string>& make :
       {std::vector<std::string>{"new", "a.xdf"}, std::vector<std::string>{"new", "a.hdf", "--size", "10"}}) {
    const std::string& image = make[1];
    ASSERT_EQ(disk(dir, make).status, 0);
    ASSERT_EQ(disk(dir, {"mkdir", image, "フォルダ"}).status, 0);
    ASSERT_EQ(disk(dir, {"put", image, dir / "data.bin", "フォルダ/データ.bin"}).status, 0);
    ASSERT_EQ(disk(dir, {"put", image, dir / "data.bin"}).status, 0);
    ASSERT_EQ(disk(dir, {"put", image, dir / "data.bin"}).status, 0);  // replaced
    ASSERT_EQ(disk(dir, {"rm", image, "フォルダ/データ.bin"}).status, 0);
    std::string volume = dir / image;
    if (image == "a.hdf") {
      std::vector<uint8_t> bytes = read_file_bytes(volume);
      // fsck.fat expects the volume at the start of the file, so the 8448 bytes before the
      // partition are cut off in a copy.
      bytes.erase(bytes.begin(), bytes.begin() + 33 * 256);
      write_file(dir / "partition.img", std::string(bytes.begin(), bytes.end()));
      volume = dir / "partition.img";
    }
    // With -n the checker only reports and changes nothing; a clean volume gives exit status 0.
    std::string command = "fsck.fat -n '" + volume + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << image;
  }
}

// Foreign images and bad requests are refused with a message and change nothing.
TEST(KoruDisk, RefusalsLeaveTheImageAlone) {
  TempFolder dir;
  write_file(dir / "notes.txt", "not a disk");
  KoruRun foreign = disk(dir, {"ls", dir / "notes.txt"});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.err.find("not a 2HD floppy image"), std::string::npos) << foreign.err;

  ASSERT_EQ(disk(dir, {"new", "a.xdf"}).status, 0);
  EXPECT_NE(disk(dir, {"new", "a.xdf"}).status, 0);  // never replaces a file
  std::string before = read_file(dir / "a.xdf");
  // 1300 * 1024 is 1331200 bytes, more than the whole 1261568-byte image, so even an empty floppy
  // cannot take it.
  write_file(dir / "big.bin", some_bytes(1300 * 1024));
  write_file(dir / "bad+name.txt", "x");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Case& c :
       {Case{{"put", "a.xdf", dir / "big.bin"}, "the disk is full"},
        Case{{"put", "a.xdf", dir / "bad+name.txt"}, "does not fit"},
        Case{{"put", "a.xdf", dir / "notes.txt", "NOFOLDER/X.TXT"}, "no such folder"},
        Case{{"get", "a.xdf", "MISSING.TXT"}, "no such file"}, Case{{"rm", "a.xdf", "MISSING.TXT"}, "no such file"}}) {
    KoruRun r = disk(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // One comparison covers all the refusals above: a put that runs out of room may not leave a
  // partial file, a directory entry or used clusters behind.
  EXPECT_EQ(read_file(dir / "a.xdf"), before);

  ::chmod((dir / "a.xdf").c_str(), 0444);
  KoruRun protected_image = disk(dir, {"put", "a.xdf", dir / "notes.txt"});
  EXPECT_EQ(protected_image.status, 1);
  EXPECT_NE(protected_image.err.find("write-protected"), std::string::npos) << protected_image.err;
  EXPECT_EQ(read_file(dir / "a.xdf"), before);
}

// Whatever is not a regular file is no image: every command refuses it at once, without
// waiting on a pipe, reading a device or replacing the node with a file (a block device
// replaced so would be lost to the system, and the data would never reach it).
TEST(KoruDisk, ImagesThatAreNoRegularFilesAreRefusedAndKept) {
  TempFolder dir;
  write_file(dir / "notes.txt", "x");
  ASSERT_EQ(::mkfifo((dir / "pipe.xdf").c_str(), 0666), 0);
  fs::create_directory(dir / "folder.xdf");
  fs::create_symlink("/dev/zero", dir / "zero.hdf");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "sock.xdf").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::vector<std::string> images = {"pipe.xdf", "folder.xdf", "zero.hdf", "/dev/zero", "sock.xdf"};
  // As root, device nodes of both kinds (a loop device's: no such device need exist).
  if (running_as_root() && ::mknod((dir / "block.hdf").c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0 &&
      ::mknod((dir / "char.xdf").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
    images.insert(images.end(), {"block.hdf", "char.xdf"});
  }
  for (const std::string& image : images) {
    std::string path = image[0] == '/' ? image : dir / image;
    fs::file_type before = kind_of(path);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"ls", path},
                                                 {"get", path, "X.TXT", dir / "out.txt"},
                                                 {"put", path, dir / "notes.txt"},
                                                 {"rm", path, "X.TXT"},
                                                 {"mkdir", path, "SUB"}}) {
      SCOPED_TRACE(image + " " + args[0]);
      KoruRun r = disk(dir, args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(path + ": it is"), std::string::npos) << r.err;
      EXPECT_EQ(kind_of(path), before);
    }
  }
  ::close(sock);
  EXPECT_FALSE(file_exists(dir / "out.txt"));
}

// What is copied in must be a regular file that fits the image; an image is at most a
// SASI unit's 2^21 records. Nothing is read until memory runs out.
TEST(KoruDisk, SourcesAndImagesOfNoFileOrTooLargeAreRefused) {
  TempFolder dir;
  ASSERT_EQ(disk(dir, {"new", "a.xdf"}).status, 0);
  std::string before = read_file(dir / "a.xdf");
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0666), 0);
  fs::create_directory(dir / "folder.txt");
  write_file(dir / "huge.bin", "");
  fs::resize_file(dir / "huge.bin", std::uintmax_t{1} << 31);  // sparse: costs nothing
  fs::copy_file(dir / "a.xdf", dir / "huge.hdf");
  fs::resize_file(dir / "huge.hdf", (std::uintmax_t{1} << 29) + 1);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Case& c : {Case{{"put", "a.xdf", dir / "pipe.txt"}, "it is a pipe"},
                        Case{{"put", "a.xdf", dir / "folder.txt"}, "it is a folder"},
                        Case{{"put", "a.xdf", "/dev/zero"}, "it is a device"},
                        Case{{"put", "a.xdf", dir / "huge.bin"}, "more than the 536870912 that fit"},
                        Case{{"ls", "huge.hdf"}, "more than the 536870912 that fit"}}) {
    SCOPED_TRACE(c.args[2 % c.args.size()]);
    KoruRun r = disk(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file(dir / "a.xdf"), before);
}

// "." and ".." are a folder's entries for itself and its parent: no command takes a name
// through them (removing "SUB/." would free SUB's cluster while its entry stays), and a
// folder with anything in it is not removed.
TEST(KoruDisk, NamesThroughDotEntriesAreRefused) {
  TempFolder dir;
  ASSERT_EQ(disk(dir, {"new", "a.xdf"}).status, 0);
  ASSERT_EQ(disk(dir, {"mkdir", "a.xdf", "SUB"}).status, 0);
  write_file(dir / "x.txt", "data");
  ASSERT_EQ(disk(dir, {"put", "a.xdf", dir / "x.txt", "SUB/X.TXT"}).status, 0);
  std::string before = read_file(dir / "a.xdf");
  for (const char* name : {".", "..", "SUB/.", "SUB/..", "./SUB", "SUB/./X.TXT", "SUB/../SUB/X.TXT", "SUB\\.."}) {
    for (const char* command : {"rm", "mkdir", "put", "get", "ls"}) {
      SCOPED_TRACE(std::string(command) + " " + name);
      std::vector<std::string> args = {command, "a.xdf", name};
      if (std::string(command) == "put") args = {"put", "a.xdf", dir / "x.txt", name};
      if (std::string(command) == "get") args.push_back(dir / "out.txt");
      KoruRun r = disk(dir, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("is not taken"), std::string::npos) << r.err;
    }
  }
  KoruRun full = disk(dir, {"rm", "a.xdf", "SUB"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("not empty"), std::string::npos) << full.err;
  EXPECT_EQ(read_file(dir / "a.xdf"), before);
  EXPECT_FALSE(file_exists(dir / "out.txt"));
}

// The new file of a save that was killed ("IMAGE.new-PID", a whole image) is removed by
// the next run on that image, unless its process still runs; other files are left.
TEST(KoruDisk, NewFilesOfKilledRunsAreRemoved) {
  TempFolder dir;
  ASSERT_EQ(disk(dir, {"new", "a.xdf"}).status, 0);
  fs::create_directory(dir / "real");
  fs::rename(dir / "a.xdf", dir / "real/a.xdf");
  fs::create_symlink("real/a.xdf", dir / "link.xdf");
  std::string alive = std::to_string(::getpid());
  for (const char* name : {"real/a.xdf.new-999999999", "real/b.xdf.new-999999999", "out.txt.new-999999998"})
    write_file(dir / name, "left over");
  write_file(dir / ("real/a.xdf.new-" + alive), "a save under way");
  ASSERT_EQ(disk(dir, {"ls", "link.xdf"}).status, 0);
  EXPECT_FALSE(file_exists(dir / "real/a.xdf.new-999999999"));
  EXPECT_TRUE(file_exists(dir / ("real/a.xdf.new-" + alive)));
  EXPECT_TRUE(file_exists(dir / "real/b.xdf.new-999999999"));
  write_file(dir / "x.txt", "data");
  ASSERT_EQ(disk(dir, {"put", "link.xdf", dir / "x.txt"}).status, 0);
  ASSERT_EQ(disk(dir, {"get", "link.xdf", "X.TXT", dir / "out.txt"}).status, 0);
  EXPECT_FALSE(file_exists(dir / "out.txt.new-999999998"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.xdf"));
}

}  // namespace
}  // namespace koru::test
