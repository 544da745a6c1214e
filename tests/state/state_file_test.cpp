// The state file: its container read back as written, and a running machine's states
// saved and loaded, with every kind of damaged or foreign file refused and the machine
// left exactly as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/init.h"
#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "state/save_state.h"
#include "state/state_file.h"
#include "storage/disk_image.h"
#include "support/fat_image.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"
#include "video/vid_text.h"

namespace koru::test {
namespace {

// Builds a file whose three sections cover a short body, an empty one and a large one, with
// versions 1, 7 and 2 so that mixed-up sections show. The 100000 equal bytes of "big" compress to
// almost nothing, which the size limit in the container test counts on.
StateFile sample_file() {
  StateFile f;
  f.header.koru_version = "9.9.9";
  f.header.model = "X68000";
  f.header.ipl_rom_hash = 0x0123456789ABCDEFull;
  f.header.cg_rom_hash = 42;
  f.header.ram_size = 0x400000;
  f.header.saved_at = 1798000000;
  f.sections.push_back({"one", 1, {1, 2, 3}});
  f.sections.push_back({"empty", 7, {}});
  f.sections.push_back({"big", 2, std::vector<uint8_t>(100000, 0x5A)});
  return f;
}

TEST(StateFileTest, TheContainerReadsBackAsWritten) {
  StateFile f = sample_file();
  std::vector<uint8_t> bytes = encode_state_file(f);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KORUSTAT");
  // The bodies alone come to 100003 bytes, so a size below 2000 is out of reach for a file that
  // stores them as they are.
  EXPECT_LT(bytes.size(), 2000u) << "the sections are compressed";
  StateFile back;
  std::string why;
  ASSERT_TRUE(decode_state_file(bytes, back, why)) << why;
  EXPECT_EQ(back.header.koru_version, "9.9.9");
  EXPECT_EQ(back.header.model, "X68000");
  EXPECT_EQ(back.header.ipl_rom_hash, f.header.ipl_rom_hash);
  EXPECT_EQ(back.header.cg_rom_hash, 42u);
  EXPECT_EQ(back.header.ram_size, 0x400000u);
  EXPECT_EQ(back.header.saved_at, 1798000000);
  ASSERT_EQ(back.sections.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.sections[i].name, f.sections[i].name);
    EXPECT_EQ(back.sections[i].version, f.sections[i].version);
    EXPECT_EQ(back.sections[i].body, f.sections[i].body);
  }
  // The header can also be decoded without the sections, from the same bytes.
  StateHeader h;
  ASSERT_TRUE(decode_state_header(bytes, h, why));
  EXPECT_EQ(h.koru_version, "9.9.9");
}

// A started machine (a small IPL ROM that loops) with something in its memory, its
// registers and a device, and its states.
class SavedStateTest : public MachineTest {
 protected:
  // The ROMs have to be in the folder before machine_startup, and the marker values go in after
  // it, on the machine that is already running. The memory pattern is i * 7 cut to a byte: offset
  // 5 holds 35, and it repeats every 256 bytes.
  void SetUp() override {
    MachineTest::SetUp();
    folder.install_roms();
    ASSERT_EQ(machine_startup(), 0);
    for (uint32_t i = 0; i < 0x1000; ++i) machine.ram[0x10000 + i] = static_cast<uint8_t>(i * 7);
    machine.cpu.regs[3] = 0xCAFEF00D;
    machine.mfp.image[0x17] = 0x40;
    machine.sound.opm.op[5].phase = 0x12345678;
  }
  // Takes things down in the reverse order of SetUp: the machine first, then the fixture under it.
  void TearDown() override {
    machine_shutdown();
    MachineTest::TearDown();
  }

  // An EXPECT is used because an ASSERT cannot stand in a function that returns a value. After a
  // failed save the caller therefore goes on with an empty vector.
  std::vector<uint8_t> state() {
    std::string why;
    std::vector<uint8_t> bytes = make_state(why);
    EXPECT_FALSE(bytes.empty()) << why;
    return bytes;
  }

  // The record and the whole address space, to see that a refused load left them alone.
  struct Snapshot {
    // The copy is taken when a Snapshot is constructed, so the place of its declaration in a test
    // decides which moment is compared.
    std::unique_ptr<MachineState> record = std::make_unique<MachineState>(machine);
    std::vector<uint8_t> memory{machine.ram, machine.ram + kAddressSpaceSize};
    bool same_as_now() const {
      // The record is compared byte by byte, so a change in any field counts, including fields the
      // tests never name.
      return std::memcmp(record.get(), &machine, sizeof machine) == 0 &&
             std::memcmp(memory.data(), machine.ram, kAddressSpaceSize) == 0;
    }
  };

  // A state rebuilt from its decoded form after `change`.
  template <typename F>
  std::vector<uint8_t> edited(const std::vector<uint8_t>& bytes, F change) {
    // Encoding the file again gives it checksums that fit the changed contents. An edited state
    // therefore passes the container's checks and is judged on the change itself, unlike a state
    // with a flipped byte.
    StateFile f;
    std::string why;
    EXPECT_TRUE(decode_state_file(bytes, f, why)) << why;
    change(f);
    return encode_state_file(f);
  }

  StartFolder folder;
  // Its accept callback is left unset, so a load that finds a changed disk image fails instead of
  // asking.
  StateDiskCheck refuse_changed_disks;
};

TEST_F(SavedStateTest, ALoadBringsBackTheMachineAsSaved) {
  std::vector<uint8_t> bytes = state();
  // The machine moves on.
  machine.ram[0x10005] = 0xEE;
  machine.cpu.regs[3] = 1;
  machine.mfp.image[0x17] = 0;
  machine.sound.opm.op[5].phase = 0;
  // This byte was 0 when the state was made, so the load has to clear it again.
  machine.ram[kTextVramBase + 100] = 0x77;
  StateLoadReport report;
  std::string why;
  ASSERT_TRUE(load_state_bytes(bytes, refuse_changed_disks, report, why)) << why;
  // The message is evaluated only when the expectation fails, that is when there is at least one
  // note, so notes[0] never indexes an empty list.
  EXPECT_TRUE(report.notes.empty()) << report.notes[0];
  EXPECT_EQ(machine.ram[0x10005], static_cast<uint8_t>(5 * 7));
  EXPECT_EQ(machine.cpu.regs[3], 0xCAFEF00Du);
  EXPECT_EQ(machine.mfp.image[0x17], 0x40);
  EXPECT_EQ(machine.sound.opm.op[5].phase, 0x12345678u);
  EXPECT_EQ(machine.ram[kTextVramBase + 100], 0);
  // The same machine gives the same state again, and saving it changed nothing.
  Snapshot before;
  std::vector<uint8_t> again = state();
  EXPECT_TRUE(before.same_as_now());
  StateFile a, b;
  ASSERT_TRUE(decode_state_file(bytes, a, why));
  ASSERT_TRUE(decode_state_file(again, b, why));
  ASSERT_EQ(a.sections.size(), b.sections.size());
  for (std::size_t i = 0; i < a.sections.size(); ++i) {
    // Sections are paired by position. These two are left out of the comparison of bodies but
    // still count towards the number of sections.
    if (a.sections[i].name == "thumbnail" || a.sections[i].name == "frame") continue;
    EXPECT_EQ(a.sections[i].body, b.sections[i].body) << a.sections[i].name;
  }
}

TEST_F(SavedStateTest, DamagedAndForeignFilesAreRefusedAndTheMachineIsUntouched) {
  const std::vector<uint8_t> good = state();
  StateFile decoded;
  std::string why;
  ASSERT_TRUE(decode_state_file(good, decoded, why));
  const std::size_t header = 32;  // the header's fixed part
  // n must not exceed the size of the good state.
  auto truncated = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  auto flipped = [&](std::size_t at) {
    std::vector<uint8_t> b = good;
    // The exclusive or inverts one bit, so the byte differs from the original whatever its value
    // was.
    b[at] ^= 0x10;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;  // a part of the message
  };
  // The table goes from damage to the container, through headers of another machine, to single
  // sections with bad contents. Each reason is matched as a part of the message: a ram_size of
  // 0x200000 is 2097152 / 1024 = 2048 KB.
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"the magic only", truncated(8), "truncated"},
      {"cut in the header", truncated(header + 5), "truncated"},
      {"cut in the sections", truncated(good.size() / 2), "truncated"},
      {"one byte short", truncated(good.size() - 1), "truncated"},
      {"a byte flipped in the sections", flipped(good.size() - 100), "checksum"},
      {"a byte flipped in the header's text", flipped(34), "checksum"},
      {"not a state", std::vector<uint8_t>(4096, 'x'), "not a KORU state"},
      {"a newer format",
       [&] {
         std::vector<uint8_t> b = good;
         // Byte 8 is the first after the eight-byte magic. The checksum is not renewed here, yet
         // the expected reason is "newer", so the format has to be judged before the checksum.
         b[8] = 2;
         return b;
       }(),
       "newer"},
      {"another IPL ROM", edited(good, [](StateFile& f) { f.header.ipl_rom_hash ^= 1; }), "another IPL ROM"},
      {"another memory size", edited(good, [](StateFile& f) { f.header.ram_size = 0x200000; }), "2048 KB"},
      {"another model", edited(good, [](StateFile& f) { f.header.model = "X68030"; }), "another model"},
      {"no CPU section",
       edited(good, [](StateFile& f) { std::erase_if(f.sections, [](auto& s) { return s.name == "cpu"; }); }),
       "no 'cpu' section"},
      {"a section cut short",
       edited(good,
              [](StateFile& f) {
                for (auto& s : f.sections) {
                  // One byte less in a file that is otherwise consistent: only the check of the
                  // section's own length can notice it.
                  if (s.name == "mfp") s.body.pop_back();
                }
              }),
       "'mfp' is damaged"},
      {"a newer CPU section",
       edited(good,
              [](StateFile& f) {
                for (auto& s : f.sections) {
                  // A known section with a newer version refuses the whole load, whereas a section
                  // with an unknown name is merely skipped.
                  if (s.name == "cpu") s.version = 99;
                }
              }),
       "newer version"},
      {"a keyboard queue index beyond its ring",
       edited(good,
              [](StateFile& f) {
                for (auto& s : f.sections) {
                  // The body keeps its length, so only a check of the value itself can refuse it.
                  if (s.name == "keyboard") s.body[128] = 0xFF;  // write_index, low byte
                }
              }),
       "'keyboard' holds values no machine has"},
      {"main memory of another size",
       edited(good,
              [](StateFile& f) {
                for (auto& s : f.sections) {
                  // The header still gives the right memory size, so the header check passes and
                  // the section's length has to be caught on its own.
                  if (s.name == "main_memory") s.body.resize(16);
                }
              }),
       "'main_memory' is damaged"},
  };
  // Without this difference, a load that restored the registers before refusing would write back
  // the value already there, and the snapshot would not show it.
  machine.cpu.regs[3] = 0x11111111;  // the running machine differs from the state
  for (const Case& c : cases) {
    Snapshot before;
    StateLoadReport report;
    std::string reason;
    EXPECT_FALSE(load_state_bytes(c.bytes, refuse_changed_disks, report, reason)) << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    EXPECT_TRUE(before.same_as_now()) << c.what << ": the machine changed";
  }
}

TEST_F(SavedStateTest, SectionsOfANewerFileAreSkippedAndMissingDevicesReset) {
  std::vector<uint8_t> newer = edited(state(), [](StateFile& f) {
    f.sections.push_back({"laser_disc", 1, {1, 2, 3}});
    std::erase_if(f.sections, [](auto& s) { return s.name == "scc"; });
  });
  // Set after the state was made and absent from the file, so the 0 expected below can only come
  // from a reset.
  machine.scc.report_index = 5;
  StateLoadReport report;
  std::string why;
  ASSERT_TRUE(load_state_bytes(newer, refuse_changed_disks, report, why)) << why;
  std::string notes;
  // The notes are joined so that the searches depend neither on their order nor on their number.
  for (const std::string& n : report.notes) notes += n + "\n";
  EXPECT_NE(notes.find("'laser_disc' of a newer KORU is skipped"), std::string::npos) << notes;
  EXPECT_NE(notes.find("no 'scc' section"), std::string::npos) << notes;
  EXPECT_EQ(machine.scc.report_index, 0) << "the SCC of a freshly made machine";
  EXPECT_EQ(machine.cpu.regs[3], 0xCAFEF00Du);
}

TEST_F(SavedStateTest, AChangedDiskImageIsReportedAndTheUserDecides) {
  // The size of a 2HD floppy: 77 cylinders x 2 sides x 8 sectors x 1024 bytes = 1261568.
  std::vector<uint8_t> image(1232 * 1024, 0xE5);
  folder.write("disk.xdf", image);
  ASSERT_TRUE(insert_image(0, folder.file("disk.xdf")));
  std::vector<uint8_t> bytes = state();
  // One byte changes and the size stays the same, so the difference can be found only from the
  // contents.
  image[5] = 0;
  folder.write("disk.xdf", image);

  Snapshot before;
  StateLoadReport report;
  std::string why;
  EXPECT_FALSE(load_state_bytes(bytes, refuse_changed_disks, report, why));
  EXPECT_NE(why.find("floppy drive 0"), std::string::npos) << why;
  EXPECT_NE(why.find("contents differ"), std::string::npos) << why;
  EXPECT_TRUE(before.same_as_now());

  std::string asked;
  StateDiskCheck go_on;
  // Returning true lets the load continue despite the difference, and the message is kept to check
  // that it names the image.
  go_on.accept = [&](const std::string& message) {
    asked = message;
    return true;
  };
  ASSERT_TRUE(load_state_bytes(bytes, go_on, report, why)) << why;
  EXPECT_NE(asked.find("disk.xdf"), std::string::npos) << asked;
  EXPECT_EQ(machine.floppy[0].presence, 1);
  // The file must still hold the changed byte, not the contents it had when the state was made.
  EXPECT_EQ(read_file_bytes(folder.file("disk.xdf")), image) << "a load never writes an image";
}

TEST_F(SavedStateTest, ASaveThatCannotBeWrittenSaysWhyAndLeavesWhatWasThere) {
  std::string why;
  EXPECT_FALSE(save_state(folder.file("no-such-folder/state.kst"), why));
  EXPECT_NE(why.find("no-such-folder"), std::string::npos) << why;

  // A folder of that name is in the way of the new file's rename: it stays as it was,
  // and no half-written file is left beside it.
  std::filesystem::create_directory(folder.file("slot.kst"));
  // The file inside makes it visible if the folder is removed or replaced.
  folder.write("slot.kst/keep", {1, 2, 3});
  std::size_t files_before = 0;
  // Counts the entries of the top folder only, where slot.kst is one entry; a leftover temporary
  // file beside it would raise the count.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++files_before;
  EXPECT_FALSE(save_state(folder.file("slot.kst"), why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(read_file_bytes(folder.file("slot.kst/keep")), (std::vector<uint8_t>{1, 2, 3}));
  std::size_t files_after = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++files_after;
  EXPECT_EQ(files_after, files_before);

  ASSERT_TRUE(save_state(folder.file("state.kst"), why)) << why;
  // Changed after the save, so the old value can return only from the file.
  machine.cpu.regs[3] = 2;
  StateLoadReport report;
  ASSERT_TRUE(load_state(folder.file("state.kst"), refuse_changed_disks, report, why)) << why;
  EXPECT_EQ(machine.cpu.regs[3], 0xCAFEF00Du);
}

}  // namespace
}  // namespace koru::test
