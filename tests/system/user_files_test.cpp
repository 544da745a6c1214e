// The program as a user runs it, with damaged, unreadable and unexpected files and
// arguments: it never writes over a file it did not write, never replaces a file it could
// not read, says which file and what is wrong, and its exit status tells a failed save.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/run_koru.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = "KORU option setting.\n101,0,0,0,0,0,0,0\nSPEED:4\nEND:\n";

// Writes $55 to the SRAM, so that a shutdown saves it, then waits.
const std::vector<uint16_t> kSramWriter = {0x13FC, 0x0055, 0x00ED, 0x0100, 0x60FE};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override { install(); }

  void install(const std::vector<uint16_t>& code = {0x60FE}) {
    write_bytes("iplrom.dat", StartFolder::ipl_rom(code));
    write_bytes("cgrom.dat", std::vector<uint8_t>(0xC0000));
  }
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_file(file(name), std::string(bytes.begin(), bytes.end()));
  }
  std::string file(const std::string& name) const { return folder / name; }
  KoruRun run(std::vector<std::string> args, const KoruRunOptions& opts = {}) {
    args.insert(args.begin(), {"--headless", "--frames", "2"});
    return run_koru(folder.path(), args, opts);
  }
  // Lets the user nobody work in the folder (for the runs that drop to it).
  void open_folder() { fs::permissions(folder.path(), fs::perms::all); }

  TempFolder folder;
};

// What a file is, for "unchanged": its type, mode and contents.
struct FileState {
  fs::file_type type;
  fs::perms perms;
  std::string data;
  bool operator==(const FileState&) const = default;
};

FileState state_of(const std::string& path) {
  fs::file_status s = fs::symlink_status(path);
  FileState st{s.type(), s.permissions(), {}};
  if (s.type() == fs::file_type::regular) {
    // Read as the test's user, which may read what the program could not.
    st.data = read_file(path);
  }
  return st;
}

TEST_F(ProgramRunTest, WritesOnlyOverItsOwnSettingsFile) {
  TempFolder outside;
  write_file(outside / "X68.CFG", kSettings);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string guarded;  // the file that must stay as it is
    std::string message;  // empty: none
    int status;
  } cases[] = {
      {"-o naming the ROM",
       {"-o", "iplrom.dat"},
       "iplrom.dat",
       "the settings file " + file("iplrom.dat") + " is not used: its first line must begin with \"KORU\"",
       3},
      {"a disk image whose name holds .cfg", {"game.cfg.xdf"}, "game.cfg.xdf", "", 0},
      {"a pipe",
       {"-o", "pipe.cfg"},
       "pipe.cfg",
       "cannot read the settings file " + file("pipe.cfg") + ": it is a pipe, not a regular file",
       3},
      {"a folder",
       {"-o", "dir.cfg"},
       "dir.cfg",
       "cannot read the settings file " + file("dir.cfg") + ": it is a folder, not a file",
       3},
      {"a link out of the start folder",
       {},
       "X68.CFG",
       "did not save the settings to " + file("X68.CFG") + ": it is a symbolic link to " + (outside / "X68.CFG") +
           ", outside the start folder",
       3},
      {"another program's X68.CFG",
       {},
       "X68.CFG",
       "the settings file " + file("X68.CFG") +
           " is not used: its first line must begin with \"KORU\" (as in \"KORU option setting.\"), and it is "
           "\"[another program]\"; the file is left as it is",
       3},
      {"a read-only settings file",
       {},
       "X68.CFG",
       "did not save the settings to " + file("X68.CFG") + ": it is read-only",
       3},
      {"a folder that does not exist",
       {"-o", "missing/x.cfg"},
       "missing",
       "did not save the settings to " + file("missing/x.cfg") + ": No such file or directory",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"X68.CFG", "game.cfg.xdf", "pipe.cfg", "dir.cfg", "game.cfg.cfg"}) {
      fs::remove_all(file(name));
    }
    write_file(file("game.cfg.xdf"), std::string(1261568, 'D'));  // a whole 2HD image
    ASSERT_EQ(::mkfifo(file("pipe.cfg").c_str(), 0644), 0);
    fs::create_directory(file("dir.cfg"));
    if (std::string(c.what) == "a link out of the start folder")
      fs::create_symlink(outside / "X68.CFG", file("X68.CFG"));
    if (std::string(c.what) == "another program's X68.CFG") write_file(file("X68.CFG"), "[another program]\nx=1\n");
    if (std::string(c.what) == "a read-only settings file") {
      write_file(file("X68.CFG"), kSettings);
      fs::permissions(file("X68.CFG"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    FileState before = state_of(file(c.guarded));
    FileState outside_before = state_of(outside / "X68.CFG");

    KoruRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(state_of(file(c.guarded)) == before);
    EXPECT_TRUE(state_of(outside / "X68.CFG") == outside_before);
    if (!c.message.empty()) {
      EXPECT_EQ(count_of(r.err, c.message), 1u) << r.err;
      // Said once: the file is named in one message only.
      EXPECT_EQ(count_of(r.err, file(c.guarded == "missing" ? "missing/x.cfg" : c.guarded)), 1u) << r.err;
    } else {
      // The image brought its own settings file, beside it.
      EXPECT_TRUE(read_file(file("game.cfg.cfg")).starts_with("KORU option setting."));
    }
  }
}

TEST_F(ProgramRunTest, ReplacesItsOwnSettingsFileAlsoThroughALinkInTheStartFolder) {
  write_file(file("real.cfg"), kSettings);
  fs::create_symlink("real.cfg", file("X68.CFG"));
  KoruRun r = run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(file("X68.CFG")));
  std::string saved = read_file(file("real.cfg"));
  EXPECT_TRUE(saved.starts_with("KORU option setting.\n101,0,0,0,0,0,0,0\n")) << saved;
  EXPECT_NE(saved.find("\nSPEED:4\n"), std::string::npos);  // read, and written back
}

// A file that exists but cannot be read is never replaced: the run goes on with defaults
// and says which file. Root reads every file, so as root the program runs as nobody.
TEST_F(ProgramRunTest, UnreadableFilesAreNeverReplaced) {
  install(kSramWriter);
  open_folder();
  write_file(file("font.dat"), std::string(0xC0000, 'F'));
  write_file(file("font.cfg"), "KORU\n\nFONT:" + file("font.dat") + "\n");
  fs::permissions(file("font.cfg"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    std::string message;
    int status;  // 3: a save the run would have made is refused
  } cases[] = {
      {"X68.CFG", kSettings, {}, "cannot read the settings file " + file("X68.CFG") + ": Permission denied", 3},
      {"sram.ram", std::string(0x4000, 'S'), {}, "cannot read the SRAM image " + file("sram.ram"), 3},
      {"access.dat", std::string(0x20000, 'A'), {}, "cannot read the IPL ROM access map " + file("access.dat"), 3},
      {"AT2X.KEY", "/key.\n", {}, "cannot read the key map " + file("AT2X.KEY") + ": Permission denied", 0},
      {"font.dat",
       std::string(0xC0000, 'F'),
       {"-o", "font.cfg"},
       "cannot read the font file " + file("font.dat") + " (FONT): Permission denied",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"X68.CFG", "sram.ram", "access.dat", "AT2X.KEY"}) fs::remove(file(name));
    write_file(file(c.name), c.content);
    fs::permissions(file(c.name), fs::perms::none);
    FileState before = state_of(file(c.name));
    KoruRun r = run(c.args, {.as_nobody = true});
    if (r.status == 121) GTEST_SKIP() << "running as root, and cannot switch to the user nobody";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(state_of(file(c.name)) == before);
    EXPECT_EQ(count_of(r.err, c.message), 1u) << r.err;
    EXPECT_EQ(count_of(r.err, file(c.name)), 1u) << r.err;
    EXPECT_NE(r.out.find("frames=2"), std::string::npos);  // the run went on
  }
}

// Every save that fails at shutdown is named with its reason, and the exit status says
// so. Root writes into any folder, so as root the program runs as nobody.
TEST_F(ProgramRunTest, FailedSavesAreReportedAndSetTheExitStatus) {
  install(kSramWriter);
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  if (!running_as_root()) fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  KoruRun r = run({}, {.as_nobody = true});
  fs::permissions(folder.path(), fs::perms::owner_all);
  if (r.status == 121) GTEST_SKIP() << "running as root, and cannot switch to the user nobody";
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(count_of(r.err, "did not save the settings to " + file("X68.CFG") + ": Permission denied"), 1u) << r.err;
  EXPECT_EQ(count_of(r.err, "did not save the SRAM image to " + file("sram.ram") + ": Permission denied"), 1u) << r.err;
  EXPECT_EQ(count_of(r.err, "did not save the IPL ROM access map to " + file("access.dat") + ": Permission denied"), 1u)
      << r.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2);  // only the two ROM images
}

// The runs go side by side, each in its own folder; the signal comes once the program is
// well inside its loop.
TEST_F(ProgramRunTest, TerminationSignalsShutDownAsCtrlCDoes) {
  const std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
  std::vector<std::unique_ptr<TempFolder>> folders;
  std::vector<KoruRun> runs(signals.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < signals.size(); ++i) {
    folders.push_back(std::make_unique<TempFolder>());
    const TempFolder& f = *folders.back();
    write_file(f / "iplrom.dat", read_file(file("iplrom.dat")));
    write_file(f / "cgrom.dat", read_file(file("cgrom.dat")));
    threads.emplace_back([&, i] {
      runs[i] = run_koru(folders[i]->path(), {"--headless"}, {.send_signal = signals[i], .signal_after_ms = 1500});
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < signals.size(); ++i) {
    SCOPED_TRACE(signals[i]);
    const KoruRun& r = runs[i];
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames="), std::string::npos);
    EXPECT_TRUE(read_file(*folders[i] / "X68.CFG").starts_with("KORU option setting."));
    EXPECT_EQ(fs::file_size(*folders[i] / "access.dat"), 0x20000u);
  }
}

TEST_F(ProgramRunTest, TemporaryFilesOfInterruptedSavesAreRemovedAtTheNextStart) {
  const std::string alive = std::to_string(::getpid());  // a save of a program still running
  for (const std::string& name :
       std::vector<std::string>{"X68.CFG.new-999999999", "sram.ram.new-999999998", "access.dat.new-999999997",
                                "notes.txt.new-999999999", "X68.CFG.new-" + alive, "X68.CFG.new-12ab"}) {
    write_file(file(name), "left over");
  }
  KoruRun r = run({"-n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(file("X68.CFG.new-999999999")));
  EXPECT_FALSE(file_exists(file("sram.ram.new-999999998")));
  EXPECT_FALSE(file_exists(file("access.dat.new-999999997")));
  EXPECT_TRUE(file_exists(file("notes.txt.new-999999999")));  // not one of KORU's files
  EXPECT_TRUE(file_exists(file("X68.CFG.new-" + alive)));
  EXPECT_TRUE(file_exists(file("X68.CFG.new-12ab")));
}

TEST_F(ProgramRunTest, FramesTakeOneUpToTheStatedMaximum) {
  for (const char* bad : {"-1", "0", "", "abc", "5x", "+5", " 5", "10000001", "99999999999999999999999"}) {
    SCOPED_TRACE(bad);
    KoruRun r = run_koru(folder.path(), {"--headless", "--frames", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--frames takes a number of frames from 1 to 10000000"), std::string::npos) << r.err;
  }
  KoruRun r = run_koru(folder.path(), {"--headless", "--frames", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames=1 "), std::string::npos) << r.out;
}

// A piped debugger script that never reaches its address still ends at the frame limit.
TEST_F(ProgramRunTest, DebuggerRunsStopAtTheFrameLimit) {
  KoruRun r =
      run_koru(folder.path(), {"--debugger", "--frames", "3"}, {.input = "u 0\nn\ng\nexit\n", .timeout_ms = 30000});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(count_of(r.out, "frame limit reached"), 3u) << r.out;
}

// A ROM of garbage halts the processor at every reset: the message is printed once, with
// the count of its repeats.
TEST_F(ProgramRunTest, RepeatedMessagesArePrintedOnceWithACount) {
  write_file(file("iplrom.dat"), std::string(0x20000, '\xFF'));
  KoruRun r = run_koru(folder.path(), {"--headless", "--frames", "20", "-n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.err, "[MPU HALT]"), 1u);
  EXPECT_NE(r.err.find("(the message above was given "), std::string::npos);
  EXPECT_LT(r.err.size(), 1000u) << r.err.substr(0, 1000);
}

}  // namespace
}  // namespace koru::test
