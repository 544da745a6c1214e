// Parsing the program's command line into the image or configuration name and the -c, -n
// and -o switches.

#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace koru {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void remove_quotes(std::string& s) { s.erase(std::remove(s.begin(), s.end(), '"'), s.end()); }

constexpr const char* kImageExtensions[] = {".xdf", ".dim", ".2hd", ".dup", ".hdm"};

// A plain word names a configuration file or a disk image, by its own extension; an image
// brings its own configuration file of the same name. A name that ends in an image
// extension is an image even when ".cfg" occurs before it ("game.cfg.xdf"): taken as the
// configuration file, the image would be overwritten with the settings. A word that is
// neither is kept in `unknown`, for the program to say so.
void take_word(std::string_view word, CommandLine& out) {
  std::string low = lower(word);
  std::string unquoted = low;
  remove_quotes(unquoted);
  for (const char* ext : kImageExtensions) {
    if (!unquoted.ends_with(ext)) continue;
    out.image_name = word;
    out.config_name = std::string(word.substr(0, low.rfind(ext))) + ".cfg";
    return;
  }
  if (low.find(".cfg") != std::string::npos) {
    out.config_name = word;
    return;
  }
  out.unknown.emplace_back(word);
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, CommandLine& out) : args_(args), out_(out) {}

  // Returns false when -c ended the parse early.
  bool run() {
    for (next_ = 0; next_ < args_.size() && !stopped_;) parse_token(args_[next_++]);
    return !stopped_;
  }

 private:
  void parse_token(std::string_view tok) {
    while (!tok.empty() && !stopped_) {
      if (tok.front() != '-') {
        take_word(tok, out_);
        return;
      }
      if (tok.size() < 2) return;
      char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(tok[1])));
      std::string_view rest = tok.substr(2);
      switch (letter) {
        case 'c': {
          // The rest of the command line, as typed, is the type-ahead text.
          std::string text(rest);
          for (std::size_t i = next_; i < args_.size(); ++i) text += " " + args_[i];
          out_.type_ahead = text;
          stopped_ = true;
          return;
        }
        case 'n': out_.no_save = true; break;
        case 'o': {
          while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
          if (rest.empty()) {
            if (next_ < args_.size()) out_.config_name = args_[next_++];
            return;
          }
          std::size_t end = 0;
          while (end < rest.size() && !is_blank(rest[end])) ++end;
          out_.config_name = rest.substr(0, end);
          rest.remove_prefix(end);
          break;
        }
        default: break;  // unknown switches are ignored
      }
      // Parsing continues right after the switch letter.
      while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
      tok = rest;
    }
  }

  const std::vector<std::string>& args_;
  CommandLine& out_;
  std::size_t next_ = 0;
  bool stopped_ = false;
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine out;
  if (Parser(args, out).run()) {
    remove_quotes(out.image_name);
    remove_quotes(out.config_name);
    for (std::string& word : out.unknown) remove_quotes(word);
  }
  return out;
}

}  // namespace koru
