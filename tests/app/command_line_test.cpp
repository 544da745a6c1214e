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
  std::vector<std::string> unknown = {};  // words that name no image and no configuration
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
  EXPECT_EQ(cl.config_name, c.config);
  EXPECT_EQ(cl.image_name, c.image);
  EXPECT_EQ(cl.no_save, c.no_save);
  EXPECT_EQ(cl.type_ahead, c.type_ahead);
  EXPECT_EQ(cl.unknown, c.unknown);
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
        // Only the word's own extension counts.
        Case{{"x.dim.xdf"}, "x.dim.cfg", "x.dim.xdf", false, ""},
        Case{{"x.xdf.dim"}, "x.xdf.cfg", "x.xdf.dim", false, ""},
        Case{{"x.dim/"}, "X68.CFG", "", false, "", {"x.dim/"}},
        Case{{"a.xdf.bak"}, "X68.CFG", "", false, "", {"a.xdf.bak"}},
        Case{{"disk.img", "/dev/zero", "game.xdf"}, "game.cfg", "game.xdf", false, "", {"disk.img", "/dev/zero"}},
        Case{{"/home/u/game.xdf"}, "/home/u/game.cfg", "/home/u/game.xdf", false, ""},
        Case{{"my.cfg"}, "my.cfg", "", false, ""},
        Case{{"readme.txt"}, "X68.CFG", "", false, "", {"readme.txt"}},
        // A configuration word after an image replaces the image's configuration.
        Case{{"game.xdf", "other.cfg"}, "other.cfg", "game.xdf", false, ""},
        Case{{"-n"}, "X68.CFG", "", true, ""},
        Case{{"-N", "game.xdf"}, "game.cfg", "game.xdf", true, ""},
        // A switch needs no space after it.
        Case{{"-ngame.xdf"}, "game.cfg", "game.xdf", true, ""},
        Case{{"-o", "set.cfg"}, "set.cfg", "", false, ""},
        Case{{"-oset.txt"}, "set.txt", "", false, ""},
        Case{{"-o"}, "X68.CFG", "", false, ""},
        Case{{"-ox.txt-n"}, "x.txt-n", "", false, ""},
        Case{{"-q", "-z"}, "X68.CFG", "", false, ""},
        // -c takes the rest of the line and ends the parse.
        Case{{"-cdir;"}, "X68.CFG", "", false, "dir;"},
        Case{{"-c", "dir", "a:;"}, "X68.CFG", "", false, " dir a:;"},
        Case{{"-n", "-cecho", "-o", "x.cfg"}, "X68.CFG", "", true, "echo -o x.cfg"},
        // Double quotes are removed from the names, but not once -c was seen.
        Case{{"\"game.xdf\""}, "game.cfg", "game.xdf", false, ""},
        Case{{"\"game.xdf\"", "-cx"}, "\"game.cfg", "\"game.xdf\"", false, "x"}));
// clang-format on

}  // namespace
}  // namespace koru
