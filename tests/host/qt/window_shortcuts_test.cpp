// The program's real window under a virtual X display with a window manager: it opens
// full screen (the window manager's full-screen state, the whole screen), Ctrl+Alt+F
// gives the window back at the picture's size with its menu, Ctrl+Alt+Q ends the program
// as the close box does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/start_folder.h"
#include "support/temp_folder.h"
#include "virtual_display.h"

namespace koru::test {
namespace {

constexpr const char* kScript = R"sh(
cd "$1"
openbox >/dev/null 2>&1 &
sleep 1
"$2" --fullscreen -n > run.log 2>&1 &
pid=$!
w=
for i in $(seq 1 50); do w=$(xdotool search --onlyvisible --name 'KORU v|MHz' 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.2; done
sleep 1
echo "state1: $(xprop -id "$w" _NET_WM_STATE)"
echo "geometry1: $(xdotool getwindowgeometry "$w" | grep Geometry)"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
xdotool key --clearmodifiers ctrl+alt+f
sleep 1
echo "state2: $(xprop -id "$w" _NET_WM_STATE)"
echo "geometry2: $(xdotool getwindowgeometry "$w" | grep Geometry)"
xdotool key --clearmodifiers ctrl+alt+q
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && kill $pid
wait $pid; echo "status=$?"
)sh";

TEST(WindowShortcuts, FullScreenAndBackAndQuitByTheHostShortcuts) {
  if (const char* tool = missing_tool({"xvfb-run", "openbox", "xdotool", "xprop"})) {
    GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
  }
  TempFolder folder;
  std::vector<uint8_t> rom = StartFolder::ipl_rom({0x60FE});
  write_file(folder.path() + "/iplrom.dat", std::string(rom.begin(), rom.end()));
  write_file(folder.path() + "/cgrom.dat", std::string(0xC0000, '\0'));
  write_file(folder.path() + "/run.sh", kScript);
  int status = std::system(
      under_virtual_display(folder.path(), 400, "bash run.sh '" + folder.path() + "' '" + KORU_BINARY + "'", "out.log")
          .c_str());
  std::string out = read_file(folder.path() + "/out.log");
  std::string log = read_file(folder.path() + "/run.log");
  ASSERT_EQ(status, 0) << out << log;
  EXPECT_NE(out.find("state1: _NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN"), std::string::npos) << out;
  EXPECT_NE(out.find("geometry1:   Geometry: 1024x768"), std::string::npos) << out;
  EXPECT_EQ(out.find("state2: _NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN"), std::string::npos) << out;
  EXPECT_NE(out.find("geometry2:   Geometry: 768x"), std::string::npos) << out;  // the picture's width again
  EXPECT_NE(out.find("status=0"), std::string::npos) << out << log;
  EXPECT_NE(log.find("frames="), std::string::npos) << log;  // a normal shutdown
}

}  // namespace
}  // namespace koru::test
