// The configuration file: the keys in order, values read back unchanged, the reading
// rules, where the file is found.

#include "app/load_cfg.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "base/startup_log.h"
#include "machine/machine_state.h"
#include "support/machine_fixture.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

// read_config takes the first line as the marker and skips the second, so the keys start on line
// three. write_config produces exactly these two lines, which lets the same constant serve as
// input and as expected output.
const std::string kHead = "KORU option setting.\n101,0,0,0,0,0,0,0\n";

// Each test gets its own start and executable folders through `paths`, which is passed to
// read_config and write_config. The options themselves land in the global `machine`.
class ConfigTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_FALSE(tmp.path().empty());
    paths.start_folder = tmp.folder("start");
    paths.exe_folder = tmp.folder("exe");
    // The startup log outlives a test, so lines of an earlier one could otherwise satisfy
    // logged().
    clear_startup_log();
  }

  std::string in_start(const std::string& name) const { return paths.start_folder + "/" + name; }
  std::string in_exe(const std::string& name) const { return paths.exe_folder + "/" + name; }

  // A machine as at program start, then the configuration read.
  void fresh_read() {
    // Options missing from the file must show their defaults, not values left by the previous
    // read, so the machine is rebuilt first. Whatever a test still needs from the old options has
    // to be copied before this call.
    construct_machine();
    read_config(paths);
  }

  // Matches whole lines only. Tests that know just the start of a message count with starts_with
  // instead.
  bool logged(const std::string& line) const {
    for (const std::string& l : startup_log())
      if (l == line) return true;
    return false;
  }

  TempFolder tmp;
  ProgramPaths paths;
};

// Every integer option of the file.
const std::vector<int32_t Options::*> kNumbers = {
    &Options::fdnum,     &Options::speed,    &Options::crt,       &Options::frame,   &Options::minclock,
    &Options::maxclock,  &Options::autosize, &Options::sel15bpp,  &Options::bppreg,  &Options::ddraw,
    &Options::joy0,      &Options::joy1,     &Options::joyout,    &Options::fpu,     &Options::pal,
    &Options::priority,  &Options::vsync,    &Options::warnvirus, &Options::perform, &Options::vram_size,
    &Options::gpriority, &Options::backg,    &Options::eject,     &Options::mouse,   &Options::key,
    &Options::ime,       &Options::wav,      &Options::midi,      &Options::fm,      &Options::fmwait1,
    &Options::fmwait2,   &Options::fmsample, &Options::fmopm,     &Options::fmadpcm, &Options::fmbetw,
    &Options::fmpcmbuf,  &Options::fmlate,   &Options::fmrev,     &Options::fmpcm8,  &Options::fmvol,
    &Options::winfd,     &Options::longname, &Options::nmidebug,  &Options::memsize,
};

// Compares against the global machine's options, so call it after fresh_read(). The "number" in a
// failure message is the zero-based index into kNumbers; 37, for example, is fmrev.
void expect_same_options(const Options& want) {
  const Options& got = machine.options;
  for (std::size_t i = 0; i < kNumbers.size(); ++i) EXPECT_EQ(got.*kNumbers[i], want.*kNumbers[i]) << "number " << i;
  EXPECT_EQ(got.ext.view(), want.ext.view());
  EXPECT_EQ(got.font.view(), want.font.view());
  EXPECT_EQ(got.winfont.view(), want.winfont.view());
  EXPECT_DOUBLE_EQ(got.fm_reverb, want.fm_reverb);
  EXPECT_EQ(got.joymap[0], want.joymap[0]);
  EXPECT_EQ(got.joymap[1], want.joymap[1]);
}

// Pins the exact text, including key order and final END:, so a new key or a changed default has
// to be entered here as well.
TEST_F(ConfigTest, DefaultsAreWrittenInKeyOrder) {
  fresh_read();
  ASSERT_TRUE(write_config(paths));
  EXPECT_EQ(
      read_file(in_start("X68.CFG")),
      kHead +
          "FD0:\nFD1:\nFD2:\nFD3:\n"
          "EXT:KORU (*.xdf;*.DIM;*.2HD;*.DUP;*.HDM)|*.xd*;*.2HD;*.DUP;*.DIM;*.HDM|KORU All Files (*.*)|*.*||\n"
          "FDNUM:0\nSPEED:0\nCRT:2\nFRAME:1\nMINCLOCK:1\nMAXCLOCK:0\nAUTOSIZE:0\nSEL15BPP:0\nBPPREG:-1\n"
          "DDRAW:0\nJOY0:0\nJOY1:0\nJOYOUT:0\nFPU:0\nMEMSIZE:0\nCPUTIMING:0\nPAL:1\nPRIORITY:1\nVSYNC:0\nWARNVIRUS:"
          "1\nPERFORM:0\n"
          "VRAM_SIZE:0\nGPRIORITY:1\nBACKG:1\nEJECT:1\nMOUSE:1\nKEY:0\nIME:0\nWAV:1\nMIDI:1\nFM:4\n"
          "FMWAIT1:1\nFMWAIT2:2\nFMSAMPLE:1\nFMOPM:1\nFMADPCM:1\nFMBETW:5\nFMPCMBUF:5\nFMLATE:200\n"
          "FMREV:100\nFMPCM8:1\nFMVOL:256\nWINFD:0\nFONT:\nWINFONT:ＭＳ ゴシック\nLONGNAME:1\nNMIDEBUG:1\nMIDIPORT:\n"
          "JOYMAP0:up=1-,down=1+,left=0-,right=0+,threshold=50,hat=0,A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,I=9,J=10,K=11,"
          "L=12\n"
          "JOYMAP1:up=1-,down=1+,left=0-,right=0+,threshold=50,hat=0,A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,I=9,J=10,K=11,"
          "L=12\n"
          "END:\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.start_folder), {}), 1);
}

// Two round trips: first the defaults, then values that differ from option to option, so that two
// keys swapped in the writer or the reader would show up.
TEST_F(ConfigTest, WrittenValuesReadBackUnchanged) {
  fresh_read();
  // A copy, not a reference, because fresh_read() replaces the options it is compared with.
  Options defaults = machine.options;
  ASSERT_TRUE(write_config(paths));
  fresh_read();
  expect_same_options(defaults);

  // Every key is written: each option gets a value of its own.
  for (std::size_t i = 0; i < kNumbers.size(); ++i) machine.options.*kNumbers[i] = 1000 + static_cast<int32_t>(i);
  // Overrides the 1008 from the loop so that a negative number makes the trip too.
  machine.options.bppreg = -16;
  // The file holds hundredths: fmrev is 1037 here, so the factor must be 10.37. If the two
  // disagreed, the comparison after reading would fail, since the reader derives the factor from
  // FMREV.
  machine.options.fm_reverb = (1000 + 37) / 100.0;  // FMREV is the 38th number
  // Guards the 37 above: inserting an option earlier in kNumbers would shift the index and make
  // the factor wrong.
  ASSERT_EQ(&Options::fmrev, kNumbers[37]);
  machine.options.ext.set("Disks|*.xdf; *.dim||");
  // No blank here, because FONT keeps one word only; EXT and WINFONT take the rest of the line and
  // are given blanks on purpose.
  machine.options.font.set("/fonts/user.fnt");
  machine.options.winfont.set("IPA Gothic Bold");
  // Only the second map changes, so writing or reading the two maps in each other's place would be
  // noticed.
  ASSERT_TRUE(parse_joystick_map("up=2+,hat=none,threshold=75,A=12,B=none,L=1", machine.options.joymap[1]));
  // The empty third name checks that an empty drive stays empty between filled ones. The names
  // hold no blanks, as an image path is cut at the first one.
  const char* images[] = {"/d/zero.xdf", "one.dim", "", "/three.2hd"};
  for (int d = 0; d < kFloppyDrives; ++d) machine.floppy[d].image_name.set(images[d]);
  Options changed = machine.options;
  ASSERT_TRUE(write_config(paths));
  fresh_read();
  expect_same_options(changed);
  for (int d = 0; d < kFloppyDrives; ++d) EXPECT_EQ(machine.floppy[d].image_name.view(), images[d]) << "drive " << d;
}

// One file text and what must hold after reading it. `check` runs after the read and looks at the
// global machine through the references it captured.
struct ReadCase {
  const char* what;
  std::string file;
  std::string command_line_image;
  std::function<void()> check;
};

TEST_F(ConfigTest, ReadingRules) {
  // Bound once, before any case runs; each check reads through it and so sees the result of the
  // latest fresh_read().
  const Options& o = machine.options;
  auto image = [](int d) { return machine.floppy[d].image_name.view(); };
  // Has no line end, so the "SPEED:5" appended to it below still belongs to the WINFONT line. A
  // reader that split long lines into pieces could take that tail for a key of its own.
  const std::string long_tail(100000, 'w');
  const std::vector<ReadCase> cases = {
      {"the command-line image wins over FD0", kHead + "FD0:file.xdf\n", "cmd game.xdf",
       [&] { EXPECT_EQ(image(0), "cmd game.xdf"); }},
      {"the command-line image without an FD0 line", kHead + "SPEED:3\n", "cmd.xdf",
       [&] { EXPECT_EQ(image(0), "cmd.xdf"); }},
      {"FD0 without a command-line image", kHead + "FD0:file.xdf\n", "", [&] { EXPECT_EQ(image(0), "file.xdf"); }},
      {"an image path keeps its first word", kHead + "FD1:/my disks/a.xdf\nFD2:\t b.xdf c\nFD3:\n", "",
       [&] {
         EXPECT_EQ(image(1), "/my");
         // Blanks and tabs before the word are skipped, and the word ends at the next blank.
         EXPECT_EQ(image(2), "b.xdf");
         EXPECT_EQ(image(3), "");
       }},
      {"keys after END: are not read", kHead + "SPEED:3\nEND:\nSPEED:5\nFD1:x.xdf\n", "",
       [&] {
         EXPECT_EQ(o.speed, 3);
         EXPECT_EQ(image(1), "");
       }},
      {"a value that does not parse leaves the option", kHead + "SPEED:x\nCRT:99999999999\nFRAME:\nFMREV:abc\n", "",
       [&] {
         EXPECT_EQ(o.speed, 0);
         // 99999999999 does not fit in 32 bits, so it counts as not parsed and the default 2
         // stays.
         EXPECT_EQ(o.crt, 2);
         EXPECT_EQ(o.frame, 1);
         EXPECT_EQ(o.fmrev, 100);
         // The factor stays in step with fmrev: 100 hundredths are 1.0.
         EXPECT_DOUBLE_EQ(o.fm_reverb, 1.0);
       }},
      {"numbers are read as %d reads them", kHead + "SPEED:4junk\nCRT: -1\nMAXCLOCK:+3\n", "",
       [&] {
         EXPECT_EQ(o.speed, 4);
         EXPECT_EQ(o.crt, -1);
         EXPECT_EQ(o.maxclock, 3);
       }},
      {"FMREV is the reverb factor in hundredths", kHead + "FMREV:50\n", "",
       [&] { EXPECT_DOUBLE_EQ(o.fm_reverb, 0.5); }},
      {"EXT and WINFONT take the rest of the line, FONT one word",
       kHead + "EXT:A B|*.x \nWINFONT:IPA Gothic \r\nFONT:a b\n", "",
       [&] {
         // The trailing blank is part of the value; only the line end is dropped, including the CR
         // in the WINFONT line.
         EXPECT_EQ(o.ext.view(), "A B|*.x ");
         EXPECT_EQ(o.winfont.view(), "IPA Gothic ");
         EXPECT_EQ(o.font.view(), "a");
       }},
      {"empty texts", kHead + "FONT:x\nFONT:\nWINFONT:\nEXT:\n", "",
       [&] {
         // The later empty line clears the "x" set before it. Texts differ from numbers here: an
         // empty FRAME: leaves its option alone.
         EXPECT_EQ(o.font.view(), "");
         EXPECT_EQ(o.winfont.view(), "");
         EXPECT_EQ(o.ext.view(), "");
       }},
      {"the second line is not read; keys are upper case; CR LF line ends", "KORU\nSPEED:5\nspeed:4\nXYZ:1\nCRT:3\r\n",
       "",
       [&] {
         // SPEED:5 stands on the skipped second line and speed:4 is in lower case, so neither
         // counts. The unknown XYZ does not stop the reading, as CRT shows.
         EXPECT_EQ(o.speed, 0);
         EXPECT_EQ(o.crt, 3);
       }},
      {"controller maps: items over the defaults, each bad item its default, an empty map the defaults",
       kHead + "JOYMAP0: up=3+ ,B=5,threshold=200,hat=9,A=1,left=none\nJOYMAP1:\n", "",
       [&] {
         // threshold=200 and hat=9 are the bad items; they are not set here because they must come
         // out as the defaults. The good items around them still take effect.
         JoystickMap want = kDefaultJoystickMap;
         want.direction[kMapUp] = {3, 1};
         want.direction[kMapLeft] = {-1, 0};
         want.button[1] = 5;
         EXPECT_EQ(o.joymap[0], want);
         EXPECT_EQ(o.joymap[1], kDefaultJoystickMap);
         // Two bad items in one map give a single log line.
         EXPECT_EQ(std::count_if(startup_log().begin(), startup_log().end(),
                                 [](const std::string& l) { return l.starts_with("JOYMAP0: items not understood"); }),
                   1);
       }},
      {"values too long for their option are not taken, long lines stay whole",
       kHead + "EXT:" + std::string(300, 'e') + "\nFD1:" + std::string(5000, 'f') + "\nWINFONT:" + long_tail +
           "SPEED:5\nCRT:1\n",
       "",
       [&] {
         EXPECT_EQ(o.ext.view(), kDefaultDiskFilter);
         EXPECT_EQ(image(1), "");
         EXPECT_EQ(o.winfont.view(), kDefaultWinFont);
         // Still the default: the SPEED:5 was the end of the overlong font name. CRT on the next
         // line is read normally.
         EXPECT_EQ(o.speed, 0);
         EXPECT_EQ(o.crt, 1);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(in_start("X68.CFG"), c.file);
    // Set in every case, also to empty, or an image from an earlier case would go on overriding
    // FD0.
    paths.image_name = c.command_line_image;
    fresh_read();
    c.check();
  }
}

TEST_F(ConfigTest, AbsoluteNamesAreUsedAsTheyAreBareNamesLieInTheStartFolder) {
  // Same file name as the one in the start folder but another SPEED, so the value read tells which
  // file was used.
  std::string elsewhere = tmp.folder("elsewhere") + "/my.cfg";
  write_file(elsewhere, kHead + "SPEED:4\n");
  write_file(in_start("my.cfg"), kHead + "SPEED:3\n");

  paths.config_name = elsewhere;
  fresh_read();
  EXPECT_EQ(machine.options.speed, 4);
  EXPECT_TRUE(logged("loading..:" + elsewhere));

  paths.config_name = "my.cfg";
  fresh_read();
  EXPECT_EQ(machine.options.speed, 3);
  EXPECT_TRUE(logged("loading..:" + in_start("my.cfg")));
}

// The order is the configuration file, KORU_DEF.CFG in the start folder, then KORU_DEF.CFG in the
// executable folder. Each file has its own SPEED, so the number shows which one won.
TEST_F(ConfigTest, FallsBackToTheDefaultFileInTheStartThenTheExecutableFolder) {
  struct Case {
    const char* what;
    const char* config;  // nullptr: no such file
    const char* start_default;
    const char* exe_default;
    int32_t speed;
    const char* loaded;   // file logged as loaded, nullptr: none
    const char* refused;  // the file said to be no settings file, with its first line; nullptr: none
  };
  // A file whose first line lacks the marker is refused with a message and the search goes on;
  // "KOR" is already too short. An empty file is passed over silently.
  const Case cases[] = {
      {"the configuration file", "KORU\n\nSPEED:1\n", "KORU\n\nSPEED:3\n", "KORU\n\nSPEED:4\n", 1, "start/X68.CFG",
       nullptr},
      {"a hand-written file without the marker", "FPU:1\r\nSPEED:1\n", "KORU\n\nSPEED:3\n", "KORU\n\nSPEED:4\n", 3,
       "start/KORU_DEF.CFG",
       "start/X68.CFG is not used: its first line must begin with \"KORU\" (as in \"KORU "
       "option setting.\"), and it is \"FPU:1\""},
      {"no configuration file", nullptr, "KORU\n\nSPEED:3\n", "KORU\n\nSPEED:4\n", 3, "start/KORU_DEF.CFG", nullptr},
      {"only the executable folder's", nullptr, "KOR\n\nSPEED:3\n", "KORU\n\nSPEED:4\n", 4, "exe/KORU_DEF.CFG",
       "start/KORU_DEF.CFG is not used"},
      {"none at all (an empty file is no settings file yet, and said nothing of)", "", nullptr, "", 0, nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(in_start("X68.CFG"));
    std::filesystem::remove(in_start("KORU_DEF.CFG"));
    std::filesystem::remove(in_exe("KORU_DEF.CFG"));
    // Tests the pointer, not the text: "" creates an empty file, which is a different case from no
    // file at all.
    if (c.config) write_file(in_start("X68.CFG"), c.config);
    if (c.start_default) write_file(in_start("KORU_DEF.CFG"), c.start_default);
    if (c.exe_default) write_file(in_exe("KORU_DEF.CFG"), c.exe_default);
    clear_startup_log();
    reset_user_files();  // each case is a run of its own: a file refused in one is not in the next
    // A refusal must reach both stderr and the startup log, so stderr is captured around the read.
    testing::internal::CaptureStderr();
    fresh_read();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine.options.speed, c.speed);
    const std::string refusal = "koru: the settings file " + tmp.path() + "/";
    if (c.refused) {
      EXPECT_NE(said.find(refusal + c.refused), std::string::npos) << said;
      EXPECT_EQ(std::count_if(startup_log().begin(), startup_log().end(),
                              [&](const std::string& l) { return l.starts_with(refusal + c.refused); }),
                1);
    } else {
      EXPECT_EQ(said.find("settings file"), std::string::npos) << said;
    }
    if (c.loaded)
      EXPECT_TRUE(logged("loading..:" + tmp.path() + "/" + c.loaded));
    else
      EXPECT_EQ(std::count_if(startup_log().begin(), startup_log().end(),
                              [](const std::string& l) { return l.starts_with("loading..:"); }),
                0);
  }
  // The fallback is only ever read: the settings go to the configuration file.
  ASSERT_TRUE(write_config(paths));
  // The last case left this file empty, and it must still be so after the write.
  EXPECT_EQ(read_file(in_exe("KORU_DEF.CFG")), "");
  fresh_read();
  // The last case loaded nothing, so the defaults were written, and the new X68.CFG now carries
  // the marker and is accepted.
  EXPECT_EQ(machine.options.speed, 0);
  EXPECT_TRUE(logged("loading..:" + in_start("X68.CFG")));
}

// Without a KEY line, type 7 with subtype 2 gives 1 and the other keyboards here give 0. A KEY
// line wins in both directions.
TEST_F(ConfigTest, KeyboardTypeIsLoggedAndChoosesTheKeyDefault) {
  struct Case {
    KeyboardType keyboard;
    const char* file;
    int32_t key;
    const char* log;
  };
  const Case cases[] = {
      {{}, "", 0, "keyboard type: 4 , subtype 0, Fkey 12"},
      {{7, 2, 12}, "", 1, "keyboard type: 7 , subtype 2, Fkey 12"},
      {{7, 1, 12}, "", 0, "keyboard type: 7 , subtype 1, Fkey 12"},
      {{7, 2, 12}, "KEY:0\n", 0, "keyboard type: 7 , subtype 2, Fkey 12"},
      {{4, 0, 12}, "KEY:1\n", 1, "keyboard type: 4 , subtype 0, Fkey 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    host.keyboard = c.keyboard;
    write_file(in_start("X68.CFG"), kHead + c.file);
    // Two cases expect the same log line, so the earlier one's must be gone before the later one
    // is checked.
    clear_startup_log();
    fresh_read();
    EXPECT_EQ(machine.options.key, c.key);
    EXPECT_TRUE(logged(c.log));
  }
}

TEST_F(ConfigTest, NoSaveSwitchLeavesTheFileAlone) {
  fresh_read();
  // The switch is read from the process-wide program_paths(), not from the `paths` handed to
  // write_config.
  program_paths().no_save = 1;
  EXPECT_FALSE(write_config(paths));
  EXPECT_FALSE(file_exists(in_start("X68.CFG")));

  write_file(in_start("X68.CFG"), "user's own file");
  EXPECT_FALSE(write_config(paths));
  EXPECT_EQ(read_file(in_start("X68.CFG")), "user's own file");
}

// Writes stop with EFBIG once a file would grow past `bytes`.
class FileSizeLimit {
 public:
  // SIGXFSZ ends the process by default, so it is ignored before the limit drops; only then does a
  // write return EFBIG. Only the soft limit changes, which lets an unprivileged process raise it
  // again. It covers every file the process writes, so keep the object's scope short.
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order, so the signal stays ignored until the old limit is back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST_F(ConfigTest, FailedWriteLeavesTheOldFileWhole) {
  // Longer than the 100-byte limit used below, so an overwrite in place would leave it visibly cut
  // short.
  const std::string old = kHead + "SPEED:4\n" + std::string(200, '#') + "\nEND:\n";
  write_file(in_start("X68.CFG"), old);
  fresh_read();
  machine.options.speed = 1;
  // Declared outside the block so that the checks, and any output they write, run after the limit
  // has been lifted.
  bool written;
  {
    FileSizeLimit limit(100);  // the new file breaks off after 100 bytes
    written = write_config(paths);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(read_file(in_start("X68.CFG")), old);
  // The broken-off new file must not be left beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.start_folder), {}), 1);

  // A folder that cannot take the file at all.
  paths.config_name = "missing/X68.CFG";
  // The folder "missing" does not exist under the start folder; the write reports failure.
  EXPECT_FALSE(write_config(paths));
}

}  // namespace
}  // namespace koru::test
