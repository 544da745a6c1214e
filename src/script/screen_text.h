#pragma once
// The text screen read back as text. Every 8 x 16 character cell of the displayed part of
// the text plane is matched exactly against the CG ROM's glyphs in use, as the console
// draws them: a half-width character is one cell of the 8 x 16 set, a full-width one two
// cells of the 16 x 16 set. Nothing is guessed: a cell whose pixels are no glyph reads as
// U+FFFD, a cell without any lit pixel as a blank.
//
// The pixels of a cell are taken as the text's colours make them: every plane together
// (the pixels that are not colour 0), then each plane alone (text of one colour with the
// console's cursor or other colours laid over it in another plane), and each of those
// inverted (reverse video, the cursor's block).

#include <string>
#include <string_view>
#include <vector>

namespace koru {

// The rows of the displayed text screen in UTF-8, each without its trailing blanks.
std::vector<std::string> screen_text_lines();

// The same lines joined by '\n', without the blank lines at the bottom.
std::string screen_text();

// Whether some row shows `text` (UTF-8).
bool screen_shows(std::string_view text);

// Where `text` is shown first: its row and the column (in cells) it starts at; false
// when it is not on the screen.
bool screen_find(std::string_view text, int& row, int& column);

}  // namespace koru
