// The mouse: the three MOUSE modes, the step table, the work-area writes of mode 0, and
// the SCC reports of modes 1 and 2.

#include "io/io_mouse.h"

#include "cpu/memory.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

MouseDisplay (*g_display_source)() = nullptr;

// Distances of report values 1-72, then a terminating 0.
constexpr int16_t kMouseStepTable[73] = {1,   2,   3,   5,   6,   7,   8,   10,  11,  12,  13,  15,  16,  17,  18,
                                         40,  42,  45,  47,  50,  52,  55,  57,  90,  93,  97,  101, 105, 108, 112,
                                         116, 160, 165, 170, 175, 180, 185, 190, 195, 250, 256, 262, 268, 275, 281,
                                         287, 293, 360, 367, 375, 382, 390, 397, 405, 412, 490, 498, 507, 516, 525,
                                         533, 542, 551, 640, 650, 660, 670, 680, 690, 700, 710, 765, 0};

constexpr int32_t kMaxDistance = 752;

// The work area's six words, big-endian: left, right, X movement, Y movement, cursor X,
// cursor Y.
enum WorkWord : uint32_t { kLeft = 0, kRight = 2, kMoveX = 4, kMoveY = 6, kCursorX = 8, kCursorY = 10 };

MouseState& mouse() { return machine.mouse; }

// Host input can arrive before main memory exists (or after it is gone): the work area
// then reads 0 and takes no writes.
uint8_t* work(uint32_t word) {
  uint32_t at = mouse().work_area + word;
  return machine.ram && at + 2 <= machine.ram_size ? machine.ram + at : nullptr;
}
int16_t work_load(uint32_t word) {
  const uint8_t* p = work(word);
  return p ? static_cast<int16_t>(load_be16(p)) : 0;
}
void work_store(uint32_t word, int32_t v) {
  if (uint8_t* p = work(word)) store_be16(p, static_cast<uint16_t>(v));
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Mode 0: a jump reaches the system as movements of at most 100 pixels, one per move.
void direct_step(int16_t pos, int16_t& reported, uint32_t word) {
  int32_t d = clamp(pos - reported, -100, 100);
  reported = static_cast<int16_t>(reported + d);
  work_store(word, d);
}

void report_axis(int16_t pos, uint32_t cursor_word, int16_t& reported, int16_t& out) {
  switch (machine.options.mouse) {
    case 1:
      out = static_cast<int16_t>(mouse_step_level(clamp(pos - work_load(cursor_word), -kMaxDistance, kMaxDistance)));
      break;
    case 2:
      out = static_cast<int16_t>(mouse_step_level(clamp(pos - reported, -kMaxDistance, kMaxDistance)));
      reported = static_cast<int16_t>(reported + mouse_step(out));
      break;
    default: break;
  }
}

// The pointer at (x, y) in emulated pixels of the picture `d` shows.
void pointer_at(const MouseDisplay& d, int64_t x, int64_t y) {
  MouseState& m = mouse();
  if (x >= 0 && x < d.width) m.x = static_cast<int16_t>(x);
  if (y >= 0 && y < d.height) m.y = static_cast<int16_t>(y);
  switch (machine.options.mouse) {
    case 0:
      work_store(kCursorX, m.x);
      work_store(kCursorY, m.y);
      direct_step(m.x, m.reported_x, kMoveX);
      direct_step(m.y, m.reported_y, kMoveY);
      break;
    case 2: mouse_compute_report(); break;
    default: break;
  }
}

}  // namespace

MouseDisplay mouse_display() {
  MouseDisplay d = g_display_source ? g_display_source() : MouseDisplay{};
  if (d.width <= 0 || d.height <= 0) return {768, 512, 4096, 1024};
  return d;
}

void set_mouse_display_source(MouseDisplay (*source)()) { g_display_source = source; }

void mouse_set_work_area(uint32_t offset) { mouse().work_area = offset; }

void mouse_move(uint32_t client_x, uint32_t client_y) {
  MouseDisplay d = mouse_display();
  if (d.h_scale <= 0 || d.v_scale <= 0) return;
  int64_t x = static_cast<int64_t>(client_x & 0xFFFF) * 4096 / d.h_scale;
  int64_t y = static_cast<int64_t>(client_y & 0xFFFF) * 1024 / d.v_scale;
  pointer_at(d, x, y);
}

void mouse_pointer_at(int64_t x, int64_t y) { pointer_at(mouse_display(), x, y); }

void mouse_button(uint32_t button, bool down) {
  int16_t v = down ? static_cast<int16_t>(0xFFFF) : 0;
  if (machine.options.mouse == 0) {
    work_store(button == kMouseRight ? kRight : kLeft, v);
  } else if (button == kMouseRight) {
    mouse().right = v;
  } else {
    mouse().left = v;
  }
}

int32_t mouse_step_level(int32_t d) {
  if (d == 0) return 0;
  int32_t a = d < 0 ? -d : d;
  if (a > kMaxDistance) a = kMaxDistance;
  int32_t n = 0;
  while (kMouseStepTable[n] < a) ++n;
  return d < 0 ? -n : n;
}

int32_t mouse_step(int32_t level) {
  if (level == 0) return 0;
  int32_t n = level < 0 ? -level : level;
  if (n > 72) n = 72;
  int32_t s = kMouseStepTable[n - 1];
  return level < 0 ? -s : s;
}

void mouse_compute_report() {
  MouseState& m = mouse();
  report_axis(m.x, kCursorX, m.reported_x, m.report_dx);
  report_axis(m.y, kCursorY, m.reported_y, m.report_dy);
}

}  // namespace koru
