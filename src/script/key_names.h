#pragma once
// The keys of the X68000's keyboard by the names of their legends, for scripts: the main
// block by the character on the key ("A", "1", "-", "^", "¥", "@", "[", ";", ":", "]",
// ",", ".", "/", "_"), the named keys ("ESC", "BS", "TAB", "RETURN", "SPACE", "HOME",
// "DEL", "ROLL UP", "ROLL DOWN", "UNDO", "UP", "DOWN", "LEFT", "RIGHT", "HELP", "BREAK",
// "COPY", "INS", "CAPS", "SHIFT", "CTRL", "OPT.1", "OPT.2", "XF1"-"XF5", "F1"-"F10"), the
// Japanese legends ("かな", "ローマ字", "コード入力", "記号入力", "登録", "ひらがな", "全角",
// also as "KANA", "ROMAJI", "CODE", "KIGOU", "TOUROKU", "HIRAGANA", "ZENKAKU") and the
// ten-key pad ("TEN0"-"TEN9", "TEN+", "TEN-", "TEN*", "TEN/", "TEN=", "TEN,", "TEN.",
// "ENTER", "CLR"). Letters and names are taken in any case; a blank or none may stand
// between the words of a two-word name ("ROLL UP", "ROLLUP").

#include <cstdint>
#include <string_view>

namespace koru {

// The key code (0x01-0x73) of the key with that name; 0 for no key of that name.
uint32_t key_code_by_name(std::string_view name);

}  // namespace koru
