// The command line's image and configuration names and its -c, -n and -o switches, one
// table of cases.

#include "app/command_line.h"

#include <gtest/gtest.h>

namespace koru {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string config;
  std::string image;
  bool no_save;
  std::string type_ahead;
  std::string error = {};  // the start of the message; empty: none
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "[";
  for (const std::string& a : c.args) *os << " " << a;
  *os << " ]";
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
  const Case& c = GetParam();
  CommandLine cl = parse_command_line(c.args);
  if (!c.error.empty()) {
    EXPECT_TRUE(cl.error.starts_with(c.error)) << cl.error;
    return;
  }
  EXPECT_EQ(cl.error, "");
  EXPECT_EQ(cl.config_name, c.config);
  EXPECT_EQ(cl.image_name, c.image);
  EXPECT_EQ(cl.no_save, c.no_save);
  EXPECT_EQ(cl.type_ahead, c.type_ahead);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        // clang-format off
        Case{{}, "X68.CFG", "", false, ""},
        // An image brings its own configuration file; extensions match in any case.
        Case{{"X.DIM"}, "X.cfg", "X.DIM", false, ""},
        Case{{"game.xdf"}, "game.cfg", "game.xdf", false, ""},
        Case{{"disks/Game.2HD"}, "disks/Game.cfg", "disks/Game.2HD", false, ""},
        Case{{"a.dup"}, "a.cfg", "a.dup", false, ""},
        Case{{"a.hdm"}, "a.cfg", "a.hdm", false, ""},
        // The tests run in the order .xdf, .dim, .2hd, .dup, .hdm on the whole word.
        Case{{"x.dim.xdf"}, "x.dim.cfg", "x.dim.xdf", false, ""},
        Case{{"/home/u/game.xdf"}, "/home/u/game.cfg", "/home/u/game.xdf", false, ""},
        Case{{"my.cfg"}, "my.cfg", "", false, ""},
        // A word that is neither an image nor a configuration file is an error.
        Case{{"readme.txt"}, "", "", false, "", "'readme.txt' is neither a disk image"},
        // A configuration word after an image replaces the image's configuration.
        Case{{"game.xdf", "other.cfg"}, "other.cfg", "game.xdf", false, ""},
        Case{{"-n"}, "X68.CFG", "", true, ""},
        Case{{"-N", "game.xdf"}, "game.cfg", "game.xdf", true, ""},
        // Options may come after the words.
        Case{{"game.xdf", "-n", "--headless"}, "game.cfg", "game.xdf", true, ""},
        Case{{"-o", "set.cfg"}, "set.cfg", "", false, ""},
        Case{{"-oset.txt"}, "set.txt", "", false, ""},
        Case{{"-o"}, "", "", false, "", "-o needs a value"},
        Case{{"-ox.txt-n"}, "x.txt-n", "", false, ""},
        // Unknown switches, short or long, are errors.
        Case{{"-q", "-z"}, "", "", false, "", "unknown option '-q'"},
        Case{{"-ngame.xdf"}, "", "", false, "", "unknown option '-g'"},
        Case{{"--fast"}, "", "", false, "", "unknown option '--fast'"},
        Case{{"--fast=1"}, "", "", false, "", "unknown option '--fast'"},
        Case{{"--frames"}, "", "", false, "", "--frames needs a value"},
        Case{{"--frames", "0"}, "", "", false, "", "--frames takes a number"},
        Case{{"--frames=x"}, "", "", false, "", "--frames takes a number"},
        Case{{"--guard=maybe"}, "", "", false, "", "--guard takes allow"},
        Case{{"--screenshot-every", "5"}, "", "", false, "", "--screenshot-every needs --screenshot"},
        Case{{"--at-frame", "5"}, "", "", false, "", "--at-frame needs --save-state"},
        Case{{"--save-state", "s.kst"}, "", "", false, "", "--save-state needs --at-frame"},
        Case{{"--save-state="}, "", "", false, "", "--save-state needs a file name"},
        Case{{"--state-disks", "maybe"}, "", "", false, "", "--state-disks takes current or refuse"},
        Case{{"--clock-origin", "noon"}, "", "", false, "", "--clock-origin takes the seconds"},
        // -c takes the rest of the line and ends the parse.
        Case{{"-cdir;"}, "X68.CFG", "", false, "dir;"},
        Case{{"-c", "dir", "a:;"}, "X68.CFG", "", false, " dir a:;"},
        Case{{"-n", "-cecho", "-o", "x.cfg"}, "X68.CFG", "", true, "echo -o x.cfg"},
        Case{{"game.xdf", "-c", "--frames", "x"}, "game.cfg", "game.xdf", false, " --frames x"},
        // Double quotes are removed from the names, but not once -c was seen.
        Case{{"\"game.xdf\""}, "game.cfg", "game.xdf", false, ""},
        Case{{"\"game.xdf\"", "-cx"}, "\"game.cfg", "\"game.xdf\"", false, "x"}));
// clang-format on

// The runner's options, each with its value in both spellings.
TEST(CommandLineOptions, LongOptionsTakeTheirValueAfterABlankOrAnEqualsSign) {
  CommandLine a = parse_command_line({"--headless", "--frames=10", "--screenshot", "s%d.png", "--screenshot-every=5",
                                      "--guard", "refuse", "--wav=out.wav", "--host-folder", "/a", "--host-folder=/b",
                                      "--register-dump", "--fullscreen", "--debugger"});
  EXPECT_EQ(a.error, "");
  EXPECT_TRUE(a.headless && a.register_dump && a.fullscreen && a.debugger);
  EXPECT_EQ(a.frames, 10u);
  EXPECT_EQ(a.screenshot, "s%d.png");
  EXPECT_EQ(a.screenshot_every, 5u);
  EXPECT_EQ(a.guard, GuardAnswer::kRefuse);
  EXPECT_EQ(a.wav, "out.wav");
  EXPECT_EQ(a.host_folders, (std::vector<std::string>{"/a", "/b"}));

  CommandLine s = parse_command_line({"--script=play.lua", "--wait-text", "A>", "--print-screen"});
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.script, "play.lua");
  EXPECT_TRUE(s.wait_text_given && s.print_screen);
  EXPECT_EQ(s.wait_text, "A>");
  EXPECT_NE(parse_command_line({"--wait-text="}).error, "");

  CommandLine b = parse_command_line({"--boot-benchmark", "--version", "--help"});
  EXPECT_TRUE(b.boot_benchmark && b.headless && b.version && b.help);
  EXPECT_EQ(parse_command_line({"--frames=10000000"}).frames, kMostFrames);
  EXPECT_NE(parse_command_line({"--frames=10000001"}).error, "");
  // Two parses in one process start afresh.
  EXPECT_NE(parse_command_line({"--bad"}).error, "");
  EXPECT_EQ(parse_command_line({"--frames", "3"}).frames, 3u);
}

TEST(CommandLineOptions, SavedStateOptions) {
  CommandLine a = parse_command_line({"--save-state=s.kst", "--at-frame", "40", "--frames", "90", "--load-state",
                                      "l.kst", "--state-disks=current", "--clock-origin", "-86400"});
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.save_state, "s.kst");
  EXPECT_EQ(a.save_at_frame, 40u);
  EXPECT_EQ(a.load_state, "l.kst");
  EXPECT_TRUE(a.state_disks_current);
  EXPECT_TRUE(a.clock_origin_given);
  EXPECT_EQ(a.clock_origin, -86400);
  // Without --at-frame the state is saved at the end of --frames.
  CommandLine b = parse_command_line({"--save-state", "s.kst", "--frames", "25"});
  EXPECT_EQ(b.error, "");
  EXPECT_EQ(b.save_at_frame, 25u);
  EXPECT_FALSE(parse_command_line({"--state-disks", "refuse"}).state_disks_current);
}

}  // namespace
}  // namespace koru
