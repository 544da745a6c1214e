// The saved state's promise, on the real ROM and Human68k from the shared floppy: a run
// of T frames, and a run of N frames saved, loaded in a new process and run for T - N
// frames, give the same screen, the same sound samples and the same cycle count. The
// cases stop during the boot's floppy reads, and with a note held on the OPM while the
// PCM device plays a file through DMA channel 3 and TYPE reads a file of the host drive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine_state.h"
#include "state/sections.h"
#include "state/state_file.h"
#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/run_koru.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTotalFrames = 800;
constexpr const char* kTyped = "play;copy command.x pcm;type c:big.txt;";

std::string cycles_of(const KoruRun& r) {
  std::size_t at = r.out.find("cycles=");
  if (at == std::string::npos) return "";
  return r.out.substr(at, r.out.find(' ', at) - at);
}

// The samples of a WAVE file KORU wrote (after its 44-byte header).
std::vector<uint8_t> samples(const std::string& path) {
  std::vector<uint8_t> b = read_file_bytes(path);
  return b.size() < 44 ? std::vector<uint8_t>{} : std::vector<uint8_t>(b.begin() + 44, b.end());
}

// The machine record a state file holds.
std::unique_ptr<MachineState> record_of(const std::string& path) {
  auto m = std::make_unique<MachineState>();
  std::memset(static_cast<void*>(m.get()), 0, sizeof(MachineState));
  StateFile file;
  std::string why;
  if (!decode_state_file(read_file_bytes(path), file, why)) return nullptr;
  int count = 0;
  const RecordSection* sections = record_sections(count);
  for (int i = 0; i < count; ++i) {
    const StateSection* s = file.find(sections[i].name);
    if (!s) return nullptr;
    Archive a = Archive::reader(s->body.data(), s->body.size(), s->version);
    sections[i].walk(a, *m);
  }
  return m;
}

bool host_file_open(const MachineState& m) {
  for (const HostOpenFile& f : m.host_drive.files) {
    if (f.used) return true;
  }
  return false;
}

class StateDeterminismTest : public ::testing::Test {
 protected:
  // The start folder: the IPL ROM, the shared floppy with its own CONFIG.SYS and
  // KORUDRV.SYS loaded first, PLAY.R (tests/system/m68k/play_note.s) beside COMMAND.X,
  // a host folder with a long text file, and settings with the MIDI board off (the host's
  // synthesiser is outside the machine).
  void prepare(const std::string& rom, const std::string& image) {
    fs::copy_file(rom, start / "iplrom.dat");
    copy_writable(image, start / "boot.xdf");
    ASSERT_EQ(run_koru_disk(start.path(), {"get", "boot.xdf", "CONFIG.SYS", "CONFIG.SYS"}).status, 0);
    std::string config = read_file(start / "CONFIG.SYS");
    std::size_t at = config.find("LASTDRIVE");
    ASSERT_NE(at, std::string::npos);
    config.insert(config.find('\n', at) + 1, "DEVICE    = \\KORUDRV.SYS\r\n");
    write_file(start / "CONFIG.SYS", config);
    ASSERT_EQ(run_koru_disk(start.path(), {"rm", "boot.xdf", "CONFIG.SYS"}).status, 0);
    ASSERT_EQ(run_koru_disk(start.path(), {"put", "boot.xdf", "CONFIG.SYS"}).status, 0);
    ASSERT_EQ(run_koru_disk(start.path(), {"put", "boot.xdf", "KORUDRV.SYS"}).status, 0);
    fs::copy_file(std::string(KORU_M68K_DIR) + "/play_note.bin", start / "PLAY.R");
    ASSERT_EQ(run_koru_disk(start.path(), {"put", "boot.xdf", "PLAY.R"}).status, 0);
    fs::copy_file(start / "boot.xdf", start / "boot.orig");
    std::string text;
    for (int i = 0; i < 4000; ++i)
      text += "line " + std::to_string(10000 + i) + " of the host file, read while open\r\n";
    write_file(start.folder("host") + "/BIG.TXT", text);
    write_file(start / "X68.CFG", "KORU option setting.\n101,0,0,0,0,0,0,0\nMIDI:0\nFD0:boot.xdf\nEND:\n");
  }

  // The floppy as prepared and no SRAM file yet (the IPL ROM sets a new SRAM up, which a
  // run saves at its end), before every run from the start.
  void fresh_floppy() {
    fs::remove(start / "boot.xdf");
    fs::copy_file(start / "boot.orig", start / "boot.xdf");
    fs::remove(start / "sram.ram");
  }

  KoruRun koru(std::vector<std::string> args) {
    std::vector<std::string> all = {"-n", "--headless", "--clock-origin", "1798000000", "--host-folder", "host"};
    all.insert(all.end(), args.begin(), args.end());
    return run_koru(start.path(), all);
  }

  TempFolder start;
};

TEST_F(StateDeterminismTest, ASplitRunEqualsTheWholeRun) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  ASSERT_NO_FATAL_FAILURE(prepare(rom, image));

  fresh_floppy();
  KoruRun whole =
      koru({"--frames", std::to_string(kTotalFrames), "--screenshot", "whole.png", "--wav", "whole.wav", "-c", kTyped});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<uint8_t> whole_sound = samples(start / "whole.wav");
  ASSERT_GT(whole_sound.size(), 1000000u);
  // The note still sounds at the end (16-bit samples, the last tenth of a second).
  int loudest = 0;
  for (std::size_t i = whole_sound.size() - 17640; i + 1 < whole_sound.size(); i += 2) {
    loudest = std::max(loudest, std::abs(static_cast<int16_t>(whole_sound[i] | whole_sound[i + 1] << 8)));
  }
  EXPECT_GT(loudest, 1000) << "PLAY.R's note is not heard";

  // Saving along the way changes nothing of the run.
  fresh_floppy();
  KoruRun saving = koru({"--frames", std::to_string(kTotalFrames), "--save-state", "along.kst", "--at-frame", "600",
                         "--screenshot", "along.png", "--wav", "along.wav", "-c", kTyped});
  ASSERT_EQ(saving.status, 0) << saving.err;
  EXPECT_TRUE(fs::exists(start / "along.kst"));
  EXPECT_EQ(cycles_of(saving), cycles_of(whole));
  EXPECT_EQ(read_file_bytes(start / "along.png"), read_file_bytes(start / "whole.png"));
  EXPECT_TRUE(samples(start / "along.wav") == whole_sound) << "saving changed the sound";

  // 100: Human68k's drivers are being read from the floppy. 600: the note sounds, the
  // PCM device's DMA transfer runs and TYPE has the host file open. 700: the note and
  // the file, the PCM played out.
  for (int n : {100, 600, 700}) {
    SCOPED_TRACE("saved after frame " + std::to_string(n));
    std::string name = "at" + std::to_string(n);
    fresh_floppy();
    KoruRun first =
        koru({"--frames", std::to_string(n), "--save-state", name + ".kst", "--wav", name + "a.wav", "-c", kTyped});
    ASSERT_EQ(first.status, 0) << first.err;
    if (n >= 600) {
      // What the case is about is under way in the state.
      std::unique_ptr<MachineState> m = record_of(start / (name + ".kst"));
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(m->sound.opm.op[0].keyed) << "the note is keyed on";
      EXPECT_TRUE(host_file_open(*m)) << "TYPE has the host file open";
      if (n == 600) {
        EXPECT_TRUE(m->sound.adpcm.playing) << "the PCM device plays through DMA channel 3";
      }
    }
    fs::remove(start / "sram.ram");  // the state holds the SRAM; the memory size is the same
    KoruRun second = koru({"--load-state", name + ".kst", "--frames", std::to_string(kTotalFrames - n), "--screenshot",
                           name + ".png", "--wav", name + "b.wav"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("frames=" + std::to_string(kTotalFrames - n) + " "), std::string::npos) << second.out;
    EXPECT_EQ(cycles_of(second), cycles_of(whole));
    EXPECT_EQ(read_file_bytes(start / (name + ".png")), read_file_bytes(start / "whole.png"));
    std::vector<uint8_t> split = samples(start / (name + "a.wav"));
    std::vector<uint8_t> rest = samples(start / (name + "b.wav"));
    split.insert(split.end(), rest.begin(), rest.end());
    EXPECT_EQ(split.size(), whole_sound.size());
    EXPECT_TRUE(split == whole_sound) << "the sound differs";
  }
}

TEST_F(StateDeterminismTest, AnImageChangedSinceTheSaveRefusesTheLoadUnlessTold) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  ASSERT_NO_FATAL_FAILURE(prepare(rom, image));
  fresh_floppy();
  KoruRun first = koru({"--frames", "120", "--save-state", "s.kst"});
  ASSERT_EQ(first.status, 0) << first.err;
  write_file(start / "NOTE.TXT", "changed\r\n");
  ASSERT_EQ(run_koru_disk(start.path(), {"put", "boot.xdf", "NOTE.TXT"}).status, 0);
  std::vector<uint8_t> changed = read_file_bytes(start / "boot.xdf");

  KoruRun refused = koru({"--load-state", "s.kst", "--frames", "10"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("floppy drive 0"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--state-disks current"), std::string::npos) << refused.err;
  EXPECT_NE(refused.out.find("cycles=0 "), std::string::npos) << "the machine did not run: " << refused.out;

  KoruRun current = koru({"--load-state", "s.kst", "--frames", "10", "--state-disks", "current"});
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(read_file_bytes(start / "boot.xdf"), changed) << "a load never writes an image";

  KoruRun bad = koru({"--load-state", "no-such.kst", "--frames", "10"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("no-such.kst"), std::string::npos) << bad.err;

  KoruRun early = koru({"--frames", "5", "--save-state", "late.kst", "--at-frame", "10"});
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.err.find("ended before frame 10"), std::string::npos) << early.err;
  EXPECT_FALSE(fs::exists(start / "late.kst"));
  EXPECT_EQ(koru({"--at-frame", "10"}).status, 2) << "--at-frame needs --save-state";
}

}  // namespace
}  // namespace koru::test
