// Floppy image files: raw and DIM images, insertion and ejection, the media-change flags,
// and every kind of file that cannot be used.

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "storage/disk_fixture.h"
#include "storage/io_disk.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// File permissions are checked as user "nobody" while it lives, when the test runs as root.
class FsUser {
 public:
  FsUser() {
    if (geteuid() == 0) setfsuid(65534);
  }
  ~FsUser() {
    if (geteuid() == 0) setfsuid(0);
  }
};

// A DIM image: the 256-byte header (type, then one presence flag per track) and the
// present tracks' data, each track filled with its own number.
std::vector<uint8_t> dim_image(int type, const std::vector<int>& present, std::size_t drop_tail = 0) {
  std::vector<uint8_t> bytes(256);
  bytes[0] = static_cast<uint8_t>(type);
  for (int t : present) bytes[1 + t] = 1;
  std::size_t track = type >= 0 && type <= 3 ? static_cast<std::size_t>(kDiskGeometry[type].track_bytes) : 8192;
  for (int t : present) bytes.insert(bytes.end(), track, static_cast<uint8_t>(t));
  bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(drop_tail), bytes.end());
  return bytes;
}

using DiskImageTest = DiskTest;

TEST_F(DiskImageTest, RawImageIsInsertedAsItIs) {
  std::string path = raw_image();
  ASSERT_TRUE(insert_image(0, path));
  const FloppyDrive& d = machine.floppy[0];
  EXPECT_EQ(d.image_name.view(), path);
  EXPECT_EQ(d.image_path.view(), path);
  EXPECT_EQ(d.presence, 1);
  EXPECT_EQ(d.inserted_flag, 1);
  EXPECT_EQ(d.media_type, 0);
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(DiskImageTest, DimImageIsExpandedIntoATemporaryRawCopy) {
  std::string path = image("game.dim", dim_image(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::vector<uint8_t> dim_before = read_file_bytes(path);
  ASSERT_TRUE(insert_image(1, path));
  const FloppyDrive& d = machine.floppy[1];
  EXPECT_EQ(d.media_type, 0x82);
  EXPECT_EQ(d.image_name.view(), path) << "the configuration saves the DIM file's name";
  ASSERT_EQ(temporary_files().size(), 1u);
  std::string copy = d.image_path.str();
  EXPECT_EQ(copy, temporary_files()[0]);
  EXPECT_EQ(fs::path(copy).filename().string().rfind("KORU$", 0), 0u);

  std::vector<uint8_t> raw = read_file_bytes(copy);
  ASSERT_EQ(raw.size(), 160u * 7680);
  EXPECT_EQ(raw[3 * 7680 + 100], 3);
  EXPECT_EQ(raw[9 * 7680 + 7679], 9);
  EXPECT_EQ(raw[10 * 7680], 0xE5) << "absent tracks are unformatted";
  EXPECT_EQ(raw.back(), 0xE5);

  // The disk calls work on the copy with its own geometry (15 sectors of 512 bytes), and
  // writes never reach the DIM file.
  EXPECT_EQ(call(kDiskRead, 0x9100, chr(2, 1, 1, 2), 512), 1u);
  EXPECT_EQ(memory(0x10000, 512), std::vector<uint8_t>(512, 3));
  EXPECT_EQ(call(kDiskWrite, 0x9100, chr(2, 2, 0, 1), 512, 0x20000), 2u);
  EXPECT_EQ(read_file_bytes(path), dim_before);
  EXPECT_EQ(file_part(copy, 4 * 7680, 512), memory(0x20000, 512));

  eject_image(1);
  EXPECT_FALSE(fs::exists(copy)) << "the eject deletes the copy";
  EXPECT_TRUE(temporary_files().empty());
  EXPECT_EQ(machine.floppy[1].media_type & 3, 2) << "the geometry stays until the next insert";
}

TEST_F(DiskImageTest, DimTracksBeyondTheTypesLastAreKept) {
  std::string path = image("big.DIM", dim_image(0, {0, 160}));
  ASSERT_TRUE(insert_image(0, path));
  std::vector<uint8_t> raw = read_file_bytes(machine.floppy[0].image_path.str());
  ASSERT_EQ(raw.size(), 161u * 8192);
  EXPECT_EQ(raw[160 * 8192], 160);
  EXPECT_EQ(raw[1 * 8192], 0xE5);
}

TEST_F(DiskImageTest, TemporaryCopiesAreRemovedAtExit) {
  ASSERT_TRUE(insert_image(0, image("a.dim", dim_image(1, {0}))));
  ASSERT_TRUE(insert_image(3, image("b.dim", dim_image(3, {1}))));
  EXPECT_EQ(temporary_files().size(), 2u);
  remove_temporary_images();
  EXPECT_TRUE(temporary_files().empty());
  EXPECT_TRUE(fs::exists(folder.file("a.dim")));
  EXPECT_TRUE(fs::exists(folder.file("b.dim")));
}

// Files that cannot be used leave the drive empty, leave no temporary file behind and
// never change the file.
TEST_F(DiskImageTest, UnusableFilesLeaveTheDriveEmpty) {
  fs::create_directory(folder.file("folder.xdf"));
  // Nothing that is not a regular file is opened in a way that waits: a pipe with no
  // writer, a device, a socket.
  ASSERT_EQ(::mkfifo(folder.file("pipe.xdf").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", folder.file("zero.xdf"));
  fs::create_symlink("/dev/null", folder.file("null.dim"));
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", folder.file("sock.xdf").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    const char* what;
    std::string name;
    std::vector<uint8_t> bytes;
    bool create = true;
  } cases[] = {
      {"short DIM header", "short.dim", std::vector<uint8_t>(100)},
      {"empty DIM file", "empty.dim", {}},
      {"type byte 4", "four.dim", dim_image(4, {0})},
      {"type byte -1", "minus.dim", dim_image(-1, {0})},
      {"track data cut short", "cut.dim", dim_image(0, {0, 1, 2}, 100)},
      {"missing file", "missing.xdf", {}, false},
      {"a folder", "folder.xdf", {}, false},
      {"a pipe", "pipe.xdf", {}, false},
      {"a character device", "zero.xdf", {}, false},
      {"a device named as a DIM image", "null.dim", {}, false},
      {"a socket", "sock.xdf", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.create) folder.write(c.name, c.bytes);
    std::vector<uint8_t> before = c.create ? read_file_bytes(folder.file(c.name)) : std::vector<uint8_t>();
    ASSERT_TRUE(insert_image(0, raw_image("good.xdf")));
    std::string why;
    EXPECT_FALSE(insert_image(0, folder.file(c.name), &why));
    EXPECT_FALSE(why.empty());
    const FloppyDrive& d = machine.floppy[0];
    EXPECT_EQ(d.presence, 0);
    EXPECT_EQ(d.inserted_flag, 0);
    EXPECT_EQ(d.image_name.view(), "no disk");
    EXPECT_TRUE(temporary_files().empty());
    if (c.create) {
      EXPECT_EQ(read_file_bytes(folder.file(c.name)), before);
    }
    EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 1), 1024), kFdNoDisk);
  }
  ::close(sock);
}

// A pipe, a device or a folder put in place of an image that was inserted empties the
// drive at the next call, as a vanished file does; as a hard-disk unit it is no unit.
TEST_F(DiskImageTest, ImageReplacedByAPipeOrADeviceIsNoDisk) {
  for (const char* kind : {"pipe", "device", "folder"}) {
    SCOPED_TRACE(kind);
    std::string path = raw_image("disk.xdf");
    ASSERT_TRUE(insert_image(0, path));
    for (const std::string& p : {path, folder.file("hd1.hdf")}) {
      fs::remove_all(p);
      if (std::string(kind) == "pipe") {
        ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0);
      }
      if (std::string(kind) == "device") fs::create_symlink("/dev/zero", p);
      if (std::string(kind) == "folder") fs::create_directory(p);
    }
    EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 0, 0, 2), 1024), kFdFailed);
    EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 2), 1024), kFdNoDisk);
    EXPECT_EQ(machine.floppy[0].presence, 0);
    EXPECT_EQ(call(kDiskSense, 0x8100), kHdFailed);
    EXPECT_EQ(call(kDiskRead, 0x8100, 0, 256), kHdFailed);
    EXPECT_EQ(call(kDiskWrite, 0x8100, 40, 256), kHdFailed);
    EXPECT_EQ(call(kDiskFormat, 0x8100, 0), kHdFailed);
    for (const std::string& p : {path, folder.file("hd1.hdf")}) fs::remove_all(p);
  }
}

// Only a name's own extension makes a DIM image: a raw image whose name or folder holds
// ".dim" elsewhere is used in place.
TEST_F(DiskImageTest, DimImagesAreKnownByTheirOwnExtension) {
  fs::create_directory(folder.file("DATA.DIMS"));
  fs::create_directory(folder.file("x.dim"));
  for (const char* name : {"DATA.DIMS/disk.xdf", "x.dim/disk.xdf", "a.dim.xdf", "a.DIM2"}) {
    SCOPED_TRACE(name);
    std::string path = image(name, patterned(kRawImageSize));
    ASSERT_TRUE(insert_image(0, path));
    EXPECT_EQ(machine.floppy[0].media_type, 0);
    EXPECT_EQ(machine.floppy[0].image_path.view(), path);
    EXPECT_TRUE(temporary_files().empty());
  }
  ASSERT_TRUE(insert_image(0, image("b.xdf.Dim", dim_image(1, {0}))));
  EXPECT_EQ(machine.floppy[0].media_type, 0x81);
}

TEST_F(DiskImageTest, EjectOfAnEmptyDriveOnlyMarksIt) {
  eject_image(2);
  const FloppyDrive& d = machine.floppy[2];
  EXPECT_EQ(d.ejected_flag, 1);
  EXPECT_EQ(d.image_name.view(), "no disk");
  EXPECT_EQ(d.image_path.view(), "no disk");
}

TEST_F(DiskImageTest, ConfiguredImagesAreInsertedAndFailuresReported) {
  reset_drives();  // as the configuration is read
  machine.floppy[0].image_name.set(raw_image("a.xdf"));
  machine.floppy[1].image_name.set(folder.file("gone.xdf"));
  machine.floppy[2].image_name.clear();
  machine.floppy[3].image_name.set("no");  // "no disk" as the configuration reads it back
  std::string report;
  EXPECT_EQ(insert_configured_images(&report), 1);
  EXPECT_EQ(machine.floppy[0].presence, 1);
  EXPECT_EQ(machine.floppy[1].presence, 0);
  EXPECT_NE(report.find("gone.xdf"), std::string::npos) << report;
  EXPECT_EQ(report.find("drive 3"), std::string::npos) << report;
  EXPECT_EQ(machine.floppy[3].presence, 0);
  // A drive with no image named keeps counting as present until a call looks.
  EXPECT_EQ(machine.floppy[2].presence, 1);
  EXPECT_EQ(call(kDiskSense, 0x9200), kFdSenseNoDisk);
  EXPECT_EQ(machine.floppy[2].presence, 0);
}

TEST_F(DiskImageTest, ImageThatDisappearsEmptiesTheDriveAtTheNextCall) {
  std::string path = raw_image();
  ASSERT_TRUE(insert_image(0, path));
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 1), 1024), 0u);
  fs::remove(path);
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 0, 0, 1), 1024), kFdNoDisk);
  EXPECT_EQ(machine.floppy[0].presence, 0);
  EXPECT_EQ(machine.floppy[0].inserted_flag, 0);
}

// A read-only file is write-protected media: reads work, writes fail without emptying
// the drive, and the drive check reports the protection.
TEST_F(DiskImageTest, ReadOnlyImageIsWriteProtected) {
  std::string path = raw_image();
  chmod(path.c_str(), 0444);
  // Root may write any file: the test then checks permissions as another user would.
  chmod(folder.path().c_str(), 0755);
  FsUser nobody;
  std::vector<uint8_t> before = read_file_bytes(path);
  ASSERT_TRUE(insert_image(0, path));
  EXPECT_EQ(floppy_protection(kDrive0), 1);
  EXPECT_EQ(call(kDiskRead, kDrive0, chr(3, 5, 1, 3), 1024), 5u);
  EXPECT_EQ(call(kDiskWrite, kDrive0, chr(3, 5, 1, 3), 1024), kFdFailed);
  EXPECT_EQ(machine.floppy[0].presence, 20);
  EXPECT_EQ(call(kDiskCheck, kDrive0, 0), 0x0Au);
  EXPECT_EQ(read_file_bytes(path), before);
}

}  // namespace
}  // namespace koru::test
