#pragma once
// What the text screen shows, read back as text by the same reader scripts use
// (script/screen_text.h): every cell matched exactly against the CG ROM's glyphs.

#include <string>
#include <vector>

#include "script/screen_text.h"

namespace koru::test {

// True when some row of the screen is exactly `line` (without its trailing blanks).
inline bool screen_has_line(const std::string& line) {
  for (const std::string& row : screen_text_lines()) {
    if (row == line) return true;
  }
  return false;
}

// True when some row of the screen begins with `text`.
inline bool screen_line_starts_with(const std::string& text) {
  for (const std::string& row : screen_text_lines()) {
    if (row.compare(0, text.size(), text) == 0) return true;
  }
  return false;
}

// The screen's text for a failure's message.
inline std::string screen_dump() { return "the screen shows:\n" + screen_text(); }

}  // namespace koru::test
