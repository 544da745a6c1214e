// Reading "comment.lst" and looking up its data names and code labels.

#include "debugger/comment_list.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/startup_log.h"
#include "base/user_file.h"

namespace koru {
namespace {

// Addresses are compared as the bus sees them.
constexpr uint32_t kAddressMask = 0xFFFFFF;

struct Entry {
  uint32_t first;
  uint32_t last;
  std::string name;
};

struct CommentList {
  std::vector<Entry> data;
  std::vector<Entry> code;
};

CommentList g_list;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_line_end(char c) { return c == '\n' || c == '\r' || c == '\0'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over one line of the file.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  void skip_blanks() {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
  }
  bool accept(char c) {
    skip_blanks();
    if (pos_ >= line_.size() || line_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool at_hex_digit() {
    skip_blanks();
    return pos_ < line_.size() && hex_digit(line_[pos_]) >= 0;
  }
  // A hexadecimal number of one to eight digits.
  std::optional<uint32_t> hex() {
    skip_blanks();
    uint32_t value = 0;
    size_t digits = 0;
    for (; pos_ < line_.size() && hex_digit(line_[pos_]) >= 0; ++pos_, ++digits) {
      value = value << 4 | static_cast<uint32_t>(hex_digit(line_[pos_]));
    }
    if (digits == 0 || digits > 8) return std::nullopt;
    return value;
  }
  // The next word: the text up to the first blank.
  std::string_view word() {
    skip_blanks();
    size_t start = pos_;
    while (pos_ < line_.size() && !is_blank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

// "[first last] ;name" or "[address] ;name"; nullopt for anything else.
std::optional<Entry> parse_entry(std::string_view line) {
  LineReader in(line);
  if (!in.accept('[')) return std::nullopt;
  std::optional<uint32_t> first = in.hex();
  if (!first) return std::nullopt;
  std::optional<uint32_t> last = first;
  if (in.at_hex_digit()) last = in.hex();
  if (!last || !in.accept(']') || !in.accept(';')) return std::nullopt;
  std::string_view name = in.word();
  if (name.empty()) return std::nullopt;
  uint32_t lo = *first & kAddressMask, hi = *last & kAddressMask;
  if (hi < lo) return std::nullopt;
  return Entry{lo, hi, std::string(name)};
}

CommentList parse(std::string_view text) {
  enum class Section { kData, kCode, kEnd };
  CommentList list;
  Section section = Section::kData;
  size_t pos = 0;
  while (pos < text.size() && section != Section::kEnd) {
    size_t end = pos;
    while (end < text.size() && !is_line_end(text[end])) ++end;
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] == '#') {
      section = section == Section::kData ? Section::kCode : Section::kEnd;
      continue;
    }
    std::optional<Entry> entry = parse_entry(line);
    if (!entry) continue;
    if (section == Section::kData) {
      list.data.push_back(std::move(*entry));
    } else if (entry->first == entry->last) {  // code labels name single addresses
      list.code.push_back(std::move(*entry));
    }
  }
  return list;
}

// Far longer than any list of comments; the rest of a longer file is not read.
constexpr std::size_t kMostListBytes = 16 << 20;

// Read without blocking on a pipe or a device; one that exists but cannot be read is
// named.
std::optional<std::string> read_file(const std::string& path) {
  UserFileRead r = read_user_file(path, kMostListBytes);
  if (r.status == UserFileRead::kFailed)
    report_file_problem("cannot read the comment list " + path + ": " + r.reason + ".");
  if (r.status != UserFileRead::kRead) return std::nullopt;
  return std::move(r.data);
}

void append_comment(std::string& comment, const std::string& name) {
  if (!comment.empty()) comment += ',';
  comment += name;
}

}  // namespace

bool load_comment_list(std::string_view first_folder, std::string_view second_folder) {
  free_comment_list();
  std::optional<std::string> text = read_file(join_path(first_folder, "comment.lst"));
  if (!text) text = read_file(join_path(second_folder, "comment.lst"));
  if (!text) return false;
  set_comment_list(*text);
  return true;
}

void set_comment_list(std::string_view text) { g_list = parse(text); }

void free_comment_list() { g_list = CommentList{}; }

void data_comment(uint32_t address, std::string& comment) {
  address &= kAddressMask;
  for (const Entry& e : g_list.data) {
    if (e.first <= address && address <= e.last) {
      append_comment(comment, e.name);
      return;
    }
  }
}

void code_label(uint32_t address, std::string& comment) {
  address &= kAddressMask;
  for (const Entry& e : g_list.code) {
    if (e.first == address) {
      append_comment(comment, e.name);
      return;
    }
  }
}

}  // namespace koru
