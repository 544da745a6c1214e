// The SRAM's reads and writes, the boot setting's write guard, "sram.ram" at start-up and
// shutdown.

#include "io/io_sram.h"

#include "base/user_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/startup_log.h"
#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "guard/virus_warn.h"
#include "io/io_area.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened yields an empty vector, so a missing file fails a comparison
// instead of throwing.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The order of a directory listing is unspecified, so the callers compare it only where a single
// name is expected; an extra name would be a leftover of a save.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// An SRAM file whose main memory field (offset 8) holds `ram_size`.
Bytes sram_file(uint32_t ram_size, uint8_t fill = 0x11) {
  // The fill differs from the zeros and marks the tests put into the image, so it shows which
  // bytes came from the file.
  Bytes b(kSramSize, fill);
  store_be32(b.data() + 8, ram_size);
  return b;
}

// The guard's question, answered from a script.
struct GuardScript {
  // The state is static because the guard is installed as a plain function, with no object to
  // carry it; SetUp() must therefore reset it for each test.
  static inline int asked = 0;
  static inline int kind = -1;
  static inline bool allow = true;
  static bool answer(int k) {
    ++asked;
    kind = k;
    return allow;
  }
};

// Gives each test a private temporary tree with a start folder and an exe folder and points the
// program's paths at them, so loads and saves never touch real files. The paths and the guard are
// put back afterwards.
class SramTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    GuardScript::asked = 0;
    GuardScript::kind = -1;
    GuardScript::allow = true;
    set_sram_guard(GuardScript::answer);

    // mkdtemp() writes the folder's final name over the six X characters in place, so it needs a
    // writable string that is read only after the call.
    std::string pattern = (fs::temp_directory_path() / "koru-sram-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    start_ = root_ / "start";
    exe_ = root_ / "exe";
    fs::create_directory(start_);
    fs::create_directory(exe_);
    saved_paths_ = program_paths();
    program_paths().start_folder = start_.string();
    program_paths().exe_folder = exe_.string();
  }

  void TearDown() override {
    program_paths() = saved_paths_;
    set_sram_guard(nullptr);
    // With an error code, the cleanup calls report trouble instead of throwing out of TearDown().
    std::error_code ec;
    // One test takes away the write permission of the start folder; it has to come back first, or
    // the files inside could not be deleted.
    fs::permissions(start_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
    IoTest::TearDown();
  }

  // Bit 0x10 of the fault status is set for a read cycle and clear for a write.
  static bool fault_was_write() { return !(machine.cpu.fault_status & 0x10); }

  // The SRAM has no buffer of its own: it is the part of machine.ram that starts at kSramBase, so
  // tests can set and inspect bytes without going through the bus.
  static uint8_t* image() { return machine.ram + kSramBase; }
  static Bytes image_bytes() { return Bytes(image(), image() + kSramSize); }
  fs::path start_file() const { return start_ / kSramFileName; }

  fs::path root_, start_, exe_;
  ProgramPaths saved_paths_;
};

TEST_F(SramTest, ReadsServeOnlyTheSixteenKilobytes) {
  store_be32(image(), 0x12345678);
  store_be32(image() + 0x3FFC, 0x9ABCDEF0);
  EXPECT_EQ(bus_read8(0xED0001), 0x34u);
  EXPECT_EQ(bus_read16(0xED0002), 0x5678u);
  EXPECT_EQ(bus_read32(0xED3FFC), 0x9ABCDEF0u);

  // These are the two ends of the range below the SRAM and of the one above it; 0xED4000 is the
  // first byte after the 16 KB.
  for (uint32_t a : {0xEC0000u, 0xECFFFFu, 0xED4000u, 0xEDFFFFu}) {
    EXPECT_TRUE(faults([a] { bus_read8(a); })) << std::hex << a;
    EXPECT_FALSE(fault_was_write());
  }
  EXPECT_TRUE(faults([] { bus_read16(0xED4000); }));
  // A long read of the last word reaches past the SRAM with its second word.
  EXPECT_TRUE(faults([] { bus_read32(0xED3FFE); }));
  EXPECT_EQ(machine.cpu.fault_address, 0xED4000u);
  // The upper half is the SRAM's last word, the 0xDEF0 of 0x9ABCDEF0; the lower half comes from
  // the faulting second word.
  EXPECT_EQ(bus_read32(0xED3FFE), 0xDEF00000u);  // outside an instruction the fault reads 0
}

TEST_F(SramTest, WritesStoreBigEndianAndMarkTheSramModified) {
  bus_write8(0xED0003, 0xAB);
  EXPECT_EQ(machine.sram.modified, 1u);
  bus_write16(0xED0100, 0x1234);
  // 0x3FFC is the last offset at which a whole long still fits, 0x3FFC + 4 being 0x4000.
  bus_write32(0xED3FFC, 0x89ABCDEF);
  EXPECT_EQ(image()[3], 0xABu);
  EXPECT_EQ(load_be16(image() + 0x100), 0x1234u);
  EXPECT_EQ(load_be32(image() + 0x3FFC), 0x89ABCDEFu);
}

TEST_F(SramTest, WritesOutsideTheSramAreBusErrorsOrVanishWhileDisabled) {
  EXPECT_TRUE(faults([] { bus_write8(0xEC0000, 1); }));
  EXPECT_TRUE(fault_was_write());
  EXPECT_TRUE(faults([] { bus_write16(0xED4000, 1); }));
  // A write that ends in a bus error must not count as a change, or the next save would replace
  // the file for nothing.
  EXPECT_EQ(machine.sram.modified, 0u);
  EXPECT_EQ(machine.ram[0xED4000], 0u);

  // The last word is stored; the long write's second word finds no SRAM.
  EXPECT_TRUE(faults([] { bus_write32(0xED3FFE, 0x1234ABCD); }));
  // A long write goes out as two words, so the fault names the second word's address while the
  // first word stays stored.
  EXPECT_EQ(machine.cpu.fault_address, 0xED4000u);
  EXPECT_EQ(load_be16(image() + 0x3FFE), 0x1234u);
  EXPECT_EQ(load_be16(machine.ram + 0xED4000), 0u);

  // Cleared so that the check after the next writes speaks for the disabled SRAM only.
  machine.sram.modified = 0;
  set_sram_write_enable(0x00);
  // While writing is disabled, even 0xEC0000, which faulted above, is ignored quietly.
  EXPECT_FALSE(faults([] {
    bus_write8(0xED0000, 0x55);
    bus_write16(0xEC0000, 0x55);
    bus_write32(0xED0018, 0xB0000000);
  }));
  EXPECT_EQ(image()[0], 0u);
  EXPECT_EQ(machine.sram.modified, 0u);
  EXPECT_EQ(GuardScript::asked, 0);
}

// The guarded setting is the byte at offset 0x18. The guard is asked only if a byte or word write
// would turn it into 0xB0 from another value, with the option on and the warnings not silenced; a
// refusal becomes a bus error.
TEST_F(SramTest, BootSettingWritesOfAnSramBootAskTheGuard) {
  enum Width { kByte, kWord, kLong };
  struct Case {
    Width width;
    uint32_t value;
    uint8_t stored;
    int32_t warnvirus;
    int32_t silenced;
    bool asks;
  } cases[] = {
      {kByte, 0xB0, 0x00, 1, 0, true},         // a program turns the setting into an SRAM boot
      {kWord, 0xB000, 0x00, 1, 0, true},       // the same through the word's high byte
      {kWord, 0xB000, 0xB0, 1, 0, false},      // already an SRAM boot
      {kWord, 0xA000, 0x00, 1, 0, false},      // another boot device
      {kWord, 0x00B0, 0x00, 1, 0, false},      // only the high byte is the setting
      {kLong, 0xB0000000, 0x00, 1, 0, false},  // long writes are not guarded
      {kByte, 0xB0, 0x00, 0, 0, false},        // WARNVIRUS off
      {kByte, 0xB0, 0x00, 1, 1, false},        // the user silenced the guard
  };
  for (const Case& c : cases) {
    // Each case runs with both answers; where the guard is not asked, a refusing script must make
    // no difference.
    for (bool allow : {true, false}) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << (allow ? " allowed" : " refused"));
      // Written straight into the image, so that preparing the case neither asks the guard nor
      // marks the SRAM modified.
      image()[0x18] = c.stored;
      machine.sram.modified = 0;
      machine.options.warnvirus = c.warnvirus;
      machine.options.suppress_guard_warnings = c.silenced;
      GuardScript::asked = 0;
      GuardScript::allow = allow;
      bool faulted = faults([&c] {
        if (c.width == kByte) bus_write8(0xED0018, c.value);
        if (c.width == kWord) bus_write16(0xED0018, c.value);
        if (c.width == kLong) bus_write32(0xED0018, c.value);
      });
      EXPECT_EQ(GuardScript::asked, c.asks ? 1 : 0);
      bool refused = c.asks && !allow;
      EXPECT_EQ(faulted, refused);
      if (refused) {
        EXPECT_EQ(GuardScript::kind, kGuardSramBoot);
        EXPECT_EQ(machine.cpu.fault_address, 0xED0018u);
        EXPECT_TRUE(fault_was_write());
        // The refusal comes before the store: the old setting stays and nothing is marked for
        // saving.
        EXPECT_EQ(image()[0x18], c.stored);
        EXPECT_EQ(machine.sram.modified, 0u);
      } else {
        // Picks the byte that lands at offset 0x18, the highest of the value on a big-endian bus:
        // the word 0x00B0 stores 0x00 there, the long 0xB0000000 stores 0xB0.
        uint32_t high = c.width == kByte ? c.value : c.width == kWord ? c.value >> 8 : c.value >> 24;
        EXPECT_EQ(image()[0x18], high);
        EXPECT_EQ(machine.sram.modified, 1u);
      }
    }
  }
}

// The size is limited, not rejected: 2 MB and 0 become 4 MB, 16 MB becomes 12 MB, and 8 MB passes
// unchanged.
TEST_F(SramTest, LoadTakesTheMainMemorySizeWithinFourToTwelveMegabytes) {
  struct Case {
    uint32_t field;
    uint32_t ram_size;
  } cases[] = {
      {0x00200000, 0x400000}, {0x01000000, 0xC00000}, {0x00800000, 0x800000}, {0x00C00000, 0xC00000}, {0, 0x400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    write_file(start_file(), sram_file(c.field));
    EXPECT_EQ(load_sram(0x400000), c.ram_size);
  }
  // The limit applies to the returned size only. After the last case the image still equals the
  // file, with 0 in its size field.
  EXPECT_EQ(image_bytes(), sram_file(0));
}

TEST_F(SramTest, MemorySizeFieldFollowsTheMachine) {
  // These eight bytes at the start of the image make the settings count as present; without them
  // sram_follow_memory_size() leaves the image alone.
  const uint8_t mark[8] = {0x82, 0x77, 0x36, 0x38, 0x30, 0x30, 0x30, 0x57};
  machine.ram_size = 0x400000;
  // Settings in place: another size is written over, the same one left alone.
  for (uint32_t said : {0x00100000u, 0x00C00000u, 0x00400000u}) {
    SCOPED_TRACE(said);
    std::memcpy(image(), mark, 8);
    store_be32(image() + 8, said);
    machine.sram.modified = 0;
    sram_follow_memory_size();
    EXPECT_EQ(load_be32(image() + 8), 0x400000u);
    // Only a real change marks the SRAM modified, so a matching size causes no save.
    EXPECT_EQ(machine.sram.modified, said != 0x400000u ? 1u : 0u);
  }
  // 0x00C00000 is 12288 KB. The line still comes from the second round, because the third found
  // the size already right and logged nothing.
  EXPECT_EQ(startup_log().back(), "SRAM: memory size 12288 KB becomes the machine's 4 MB (MEMSIZE)");

  // No settings yet: the IPL ROM copies its defaults byte by byte, with 1 MB in the field;
  // the machine's size replaces it once the field's last byte is in, and what a program
  // writes there later stays.
  std::memset(image(), 0, kSramSize);
  // On an empty image this call writes nothing, but the byte writes below show that the size is
  // still put in once the mark and the field have arrived.
  sram_follow_memory_size();
  EXPECT_EQ(load_be32(image() + 8), 0u) << "nothing is written before the ROM";
  Bytes defaults(mark, mark + 8);
  // The first four bytes are the size field at offsets 8-11, holding 1 MB; the other four follow
  // at offset 12.
  for (uint8_t b : {0x00, 0x10, 0x00, 0x00, 0x00, 0xBF, 0xFF, 0xFC}) defaults.push_back(b);
  for (uint32_t i = 0; i < defaults.size(); ++i) {
    bus_write8(kSramBase + i, defaults[i]);
    // Offset 11 is still to come. Its default is 0, so the field already reads as 1 MB, yet it
    // must not be replaced before that last byte is written.
    if (i == 10) {
      EXPECT_EQ(load_be32(image() + 8), 0x00100000u) << "the field is not complete yet";
    }
  }
  EXPECT_EQ(load_be32(image() + 8), 0x400000u);
  // The defaults written after the replacement arrive unchanged.
  EXPECT_EQ(load_be32(image() + 12), 0x00BFFFFCu);
  // The replacement happens once: this later write of 2 MB is kept although the machine has 4 MB.
  bus_write32(kSramBase + 8, 0x00200000);
  EXPECT_EQ(load_be32(image() + 8), 0x00200000u);
}

TEST_F(SramTest, LoadPrefersTheStartFolderAndLeavesEverythingWithoutAFile) {
  std::memset(image(), 0xAA, kSramSize);
  // Without a file, the size passed in is returned and the image keeps its bytes.
  EXPECT_EQ(load_sram(0x400000), 0x400000u);
  EXPECT_EQ(image()[0], 0xAAu);

  // With nothing in the start folder, the copy beside the program is used.
  write_file(exe_ / kSramFileName, sram_file(0x800000, 0xEE));
  EXPECT_EQ(load_sram(0x400000), 0x800000u);
  EXPECT_EQ(image()[0], 0xEEu);
  EXPECT_EQ(startup_log().back(), "loading..:" + (exe_ / kSramFileName).string());

  // The exe folder's file is still there, so the 0x55 fill and the 6 MB size prove that the start
  // folder is searched first.
  write_file(start_file(), sram_file(0x600000, 0x55));
  EXPECT_EQ(load_sram(0x400000), 0x600000u);
  EXPECT_EQ(image()[0], 0x55u);
}

TEST_F(SramTest, LoadReadsAtMostTheSixteenKilobytes) {
  std::memset(image(), 0xAA, kSramSize);
  // A short file is accepted: it replaces the first 100 bytes and the rest of the image keeps what
  // it held.
  write_file(start_file(), Bytes(100, 0x01));
  load_sram(0x400000);
  EXPECT_EQ(image()[99], 0x01u);
  EXPECT_EQ(image()[100], 0xAAu);

  // A longer file is no SRAM image KORU wrote: it is not read, and never replaced.
  std::memset(image(), 0xAA, kSramSize);
  write_file(start_file(), Bytes(kSramSize + 64, 0x02));
  load_sram(0x400000);
  EXPECT_EQ(image()[0], 0xAAu);
  // Checks the first byte after the SRAM, which an unbounded read of the longer file would have
  // overwritten with 0x02.
  EXPECT_EQ(machine.ram[kSramBase + kSramSize], 0u);
  // The image has to be modified here, otherwise save_sram() would have nothing to write and the
  // refusal would not be tested.
  bus_write8(0xED0000, 0x99);
  save_sram();
  EXPECT_EQ(read_file(start_file()), Bytes(kSramSize + 64, 0x02));
  // Said once, when it was found; the save is refused without another word.
  ASSERT_EQ(host.messages.size(), 1u);
  // 16384 + 64 = 16448 bytes.
  EXPECT_NE(host.messages[0].find("cannot read the SRAM image " + start_file().string() + ": it is 16448 bytes"),
            std::string::npos)
      << host.messages[0];
  EXPECT_EQ(save_failures(), 1);
}

// A boot address of 0x00FC0000 in the file becomes 0x00BFFFFC in memory. The patch does not set
// the modified mark, so the file keeps the original value until something else writes to the SRAM.
TEST_F(SramTest, ScsiRomBootAddressIsPatchedInTheImageOnly) {
  Bytes file = sram_file(0x400000);
  const uint8_t field[4] = {0x00, 0xFC, 0x00, 0x00};
  std::copy(field, field + 4, file.begin() + 12);
  write_file(start_file(), file);
  load_sram(0x400000);
  EXPECT_EQ(load_be32(image() + 12), 0x00BFFFFCu);
  EXPECT_EQ(machine.sram.modified, 0u);

  // A run that only reads the SRAM leaves the file as it was.
  bus_read32(0xED000C);
  save_sram();
  EXPECT_EQ(read_file(start_file()), file);
}

TEST_F(SramTest, SaveReplacesTheFileAfterAWrite) {
  write_file(start_file(), sram_file(0x400000));
  load_sram(0x400000);
  bus_write16(0xED0100, 0xBEEF);
  save_sram();
  EXPECT_EQ(read_file(start_file()), image_bytes());
  // The folder holds the SRAM file alone, so the save left no temporary file behind.
  EXPECT_EQ(folder_entries(start_), std::vector<std::string>{kSramFileName});

  // Without a file before, one is created.
  fs::remove(start_file());
  // No bus write happens between the two saves, and the file is still made anew from the image.
  save_sram();
  EXPECT_EQ(read_file(start_file()), image_bytes());
}

// A save that breaks off must leave the previous file complete and no partial file beside it. The
// image was not loaded from the old file and differs from its first byte on, so even a partial
// overwrite would show.
TEST_F(SramTest, FailedWriteLeavesTheOldFileWhole) {
  Bytes old = sram_file(0x400000);
  write_file(start_file(), old);
  bus_write8(0xED0000, 0x99);

  // A file size limit below the SRAM makes the write itself fail part-way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // 4096 bytes is a quarter of the 16 KB image. Only the soft limit is lowered, so it can be
  // raised again without privileges.
  small.rlim_cur = 4096;
  // Exceeding the limit sends SIGXFSZ, which by default ends the process; once ignored, the write
  // returns an error that save_sram() can handle.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  save_sram();
  // The limit holds for the whole process, so it is lifted before anything else, such as the
  // test's own output, writes to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(read_file(start_file()), old);
  EXPECT_EQ(folder_entries(start_), std::vector<std::string>{kSramFileName});
}

TEST_F(SramTest, ReadOnlyFolderIsReported) {
  Bytes old = sram_file(0x400000);
  write_file(start_file(), old);
  bus_write8(0xED0000, 0x99);
  // mkdtemp() creates the folder for its owner only; the child running as another user needs read
  // and search permission here to reach the start folder.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // Without write permission no entry can be created or replaced in the folder, while the old file
  // can still be read for the checks at the end.
  fs::permissions(start_,
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);

  // Folder permissions do not bind root: then the save runs in a child as user nobody.
  if (geteuid() == 0) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, because after setuid() the process no longer has the right to change
      // it. Exit code 77 tells the parent that the switch failed, which is a skip and not a
      // failure.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
      save_sram();
      // The child works on its own copy of the memory, so its messages and failure count never
      // reach the parent; it judges them itself and passes on only an exit code.
      bool said =
          host.messages.size() == 1 && host.messages[0].find("did not save the SRAM image") != std::string::npos;
      // _exit() leaves without running exit handlers or flushing buffers copied from the parent,
      // which would otherwise be written twice.
      _exit(said && save_failures() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit code means something only after a normal exit; a child ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    ASSERT_EQ(WEXITSTATUS(status), 0);
  } else {
    save_sram();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("did not save the SRAM image to " + start_file().string() + ": Permission denied"),
              std::string::npos)
        << host.messages[0];
    EXPECT_EQ(save_failures(), 1);
  }
  // Both branches meet here: whichever process tried to save, the old file is whole and the folder
  // has no new entry.
  EXPECT_EQ(read_file(start_file()), old);
  EXPECT_EQ(folder_entries(start_), std::vector<std::string>{kSramFileName});
}

}  // namespace
}  // namespace koru::test
