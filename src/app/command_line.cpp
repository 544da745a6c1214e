// The program's command line: one table of options (kOptions) read by getopt_long, the
// machine's -c, -n and -o switches among them, and the words that name a disk image or a
// configuration file.

#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifndef KORU_VERSION
// A build that defines KORU_VERSION itself must give a quoted string, because version_text appends
// it to a std::string.
#define KORU_VERSION "unknown"
#endif

namespace koru {
namespace {

// Works byte by byte, so the result is as long as the input. take_word relies on this: a position
// found in the lowered copy is also valid in the word as typed.
std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, and bytes of non-ASCII names are
  // negative where char is signed; hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Drops each double quote wherever it stands, not just an outer pair, and changes the string in
// place.
void remove_quotes(std::string& s) { s.erase(std::remove(s.begin(), s.end(), '"'), s.end()); }

// Kept in lower case with the dot, because take_word compares them with a lowered word. None is
// the ending of another, so their order does not matter. The error text in parse_command_line
// repeats the list by hand.
constexpr const char* kImageExtensions[] = {".xdf", ".dim", ".2hd", ".dup", ".hdm"};

// A plain word names a configuration file or a disk image, by its own extension; an image
// brings its own configuration file of the same name. A name that ends in an image
// extension is an image even when ".cfg" occurs before it ("game.cfg.xdf"): taken as the
// configuration file, the image would be overwritten with the settings. A word whose own
// extension is none of them is no image, whatever its folder or name holds ("x.dim/",
// "a.xdf.bak"). False for any other word.
bool take_word(std::string_view word, CommandLine& out) {
  // `low` keeps the quotes so that its positions match `word`; `unquoted` serves only to test the
  // ending, so that a name in quotes still ends in its extension.
  std::string low = lower(word);
  std::string unquoted = low;
  remove_quotes(unquoted);
  for (const char* ext : kImageExtensions) {
    if (!unquoted.ends_with(ext)) continue;
    // The name is stored as typed, case and quotes included. With several image words the last one
    // stays.
    out.image_name = word;
    // The extension is searched from the end, so only the last one is replaced: "Game.XDF" is cut
    // at position 4 and gives "Game.cfg", "a.dim.dim" gives "a.dim.cfg". This also replaces a name
    // set by -o or by an earlier word.
    out.config_name = std::string(word.substr(0, low.rfind(ext))) + ".cfg";
    return true;
  }
  if (low.find(".cfg") != std::string::npos) {
    out.config_name = word;
    return true;
  }
  return false;
}

// Decimal digits only (no sign, no blanks), 1 to `most`.
bool parse_count(const char* text, uint64_t most, uint64_t& value) {
  uint64_t n = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Leading zeros are accepted: "007" gives 7.
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so a long number is refused at the first digit that exceeds the
    // limit: with `most` 10000000, "99999999" passes seven digits and fails at the eighth.
    if (n > most) return false;
  }
  // Zero is refused because the frames, save_at_frame and screenshot_every fields use 0 for "not
  // given".
  if (n == 0) return false;
  // Written only on success, so a refused value leaves the caller's field as it was.
  value = n;
  return true;
}

// The long options' codes (the short ones are their letters).
enum : int {
  // Starting above any character code keeps these apart from the short options' letters.
  // parse_command_line also uses the limit of 256 to tell a letter from a long option in optopt.
  kOptHeadless = 256,
  kOptDebugger,
  kOptFrames,
  kOptScreenshot,
  kOptScreenshotEvery,
  kOptRegisterDump,
  kOptBootBenchmark,
  kOptGuard,
  kOptWav,
  kOptHostFolder,
  kOptFullscreen,
  kOptSaveState,
  kOptAtFrame,
  kOptLoadState,
  kOptStateDisks,
  kOptClockOrigin,
  kOptScript,
  kOptWaitText,
  kOptPrintScreen,
  kOptHelp,
  kOptVersion,
};

// Every option of the program, in the order --help lists them. A new option is a line
// here, a case in apply_option and a line of usage_text.
const option kOptions[] = {
    {"headless", no_argument, nullptr, kOptHeadless},
    {"debugger", no_argument, nullptr, kOptDebugger},
    {"fullscreen", no_argument, nullptr, kOptFullscreen},
    {"frames", required_argument, nullptr, kOptFrames},
    {"screenshot", required_argument, nullptr, kOptScreenshot},
    {"screenshot-every", required_argument, nullptr, kOptScreenshotEvery},
    {"register-dump", no_argument, nullptr, kOptRegisterDump},
    {"boot-benchmark", no_argument, nullptr, kOptBootBenchmark},
    {"guard", required_argument, nullptr, kOptGuard},
    {"wav", required_argument, nullptr, kOptWav},
    {"host-folder", required_argument, nullptr, kOptHostFolder},
    {"save-state", required_argument, nullptr, kOptSaveState},
    {"at-frame", required_argument, nullptr, kOptAtFrame},
    {"load-state", required_argument, nullptr, kOptLoadState},
    {"state-disks", required_argument, nullptr, kOptStateDisks},
    {"clock-origin", required_argument, nullptr, kOptClockOrigin},
    {"script", required_argument, nullptr, kOptScript},
    {"wait-text", required_argument, nullptr, kOptWaitText},
    {"print-screen", no_argument, nullptr, kOptPrintScreen},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};
// -n and -o FILE, in either case; -c is taken apart before (it ends the options).
constexpr const char* kShortOptions = ":nNo:O:h";

// Shared by the messages of --frames and --at-frame, and built from the constant that parse_count
// is given, so the text and the check agree.
std::string frames_range() { return "1 to " + std::to_string(kMostFrames); }

// An option's value that must not be empty, copied into `into`; else `message` is the
// error.
bool take_text(const char* value, const char* message, std::string& into, CommandLine& out) {
  // An empty value comes from "--wav=" or from an empty argument after the option. `value` itself
  // must not be null, which holds for options declared with required_argument.
  if (*value == '\0') {
    out.error = message;
    return false;
  }
  into = value;
  return true;
}

// Applies one option with its value (null for those without); false with out.error set.
bool apply_option(int code, const char* value, CommandLine& out) {
  switch (code) {
    case 'n':
    case 'N': out.no_save = true; return true;
    case 'o':
    // Unlike a plain word, the name given here needs no particular extension.
    case 'O': out.config_name = value; return true;
    case 'h':
    case kOptHelp: out.help = true; return true;
    case kOptVersion: out.version = true; return true;
    case kOptHeadless: out.headless = true; return true;
    case kOptDebugger: out.debugger = true; return true;
    case kOptFullscreen: out.fullscreen = true; return true;
    case kOptRegisterDump: out.register_dump = true; return true;
    case kOptBootBenchmark:
      out.boot_benchmark = true;
      // The benchmark implies --headless whatever the order of the options. out.frames is not
      // touched here, so it stays 0 unless --frames is given.
      out.headless = true;
      return true;
    case kOptFrames:
      if (parse_count(value, kMostFrames, out.frames)) return true;
      out.error = "--frames takes a number of frames from " + frames_range() + ", not '" + value + "'";
      return false;
    case kOptScreenshot: return take_text(value, "--screenshot needs a file name", out.screenshot, out);
    case kOptScreenshotEvery:
      if (parse_count(value, UINT64_MAX / 10, out.screenshot_every)) return true;
      out.error = std::string("--screenshot-every needs a positive number of frames, not '") + value + "'";
      return false;
    case kOptGuard:
      // The answers are compared whole and with case: "Allow" or "all" is an error.
      if (std::strcmp(value, "allow") == 0) {
        out.guard = GuardAnswer::kAllow;
      } else if (std::strcmp(value, "allow-all") == 0) {
        out.guard = GuardAnswer::kAllowAndSilence;
      } else if (std::strcmp(value, "refuse") == 0) {
        out.guard = GuardAnswer::kRefuse;
      } else {
        out.error = std::string("--guard takes allow, allow-all or refuse, not '") + value + "'";
        return false;
      }
      return true;
    case kOptWav: return take_text(value, "--wav needs a file name", out.wav, out);
    case kOptHostFolder:
      if (*value == '\0') {
        out.error = "--host-folder needs a folder";
        return false;
      }
      // Each use adds a folder, in the order given; for the other options that take a value, a
      // later use replaces the earlier one.
      out.host_folders.push_back(value);
      return true;
    case kOptSaveState: return take_text(value, "--save-state needs a file name", out.save_state, out);
    case kOptLoadState: return take_text(value, "--load-state needs a file name", out.load_state, out);
    case kOptAtFrame:
      if (parse_count(value, kMostFrames, out.save_at_frame)) return true;
      out.error = "--at-frame takes a number of frames from " + frames_range() + ", not '" + value + "'";
      return false;
    case kOptStateDisks:
      if (std::strcmp(value, "current") == 0 || std::strcmp(value, "refuse") == 0) {
        // "refuse" writes false rather than leaving the field alone, so a later "--state-disks
        // refuse" undoes an earlier "current".
        out.state_disks_current = std::strcmp(value, "current") == 0;
        return true;
      }
      out.error = std::string("--state-disks takes current or refuse, not '") + value + "'";
      return false;
    case kOptClockOrigin: {
      char* end = nullptr;
      // strtoll sets errno on overflow but does not clear it on success, so an old value would
      // look like a failure.
      errno = 0;
      long long v = std::strtoll(value, &end, 10);
      // An empty value needs its own test, since strtoll then leaves `end` at the terminator as if
      // all had been read. "12x" is refused because `end` stops at the x, and a number too large
      // for long long because errno is set. A minus sign is accepted: "-86400" is one day before
      // 1970.
      if (*value == '\0' || *end != '\0' || errno != 0) {
        out.error =
            std::string("--clock-origin takes the seconds since 1970 the calendar starts at, not '") + value + "'";
        return false;
      }
      out.clock_origin = v;
      // Zero is a valid origin (the start of 1970), so the number alone cannot show whether the
      // option was given.
      out.clock_origin_given = true;
      return true;
    }
    case kOptScript: return take_text(value, "--script needs a Lua script's file name", out.script, out);
    case kOptWaitText:
      if (!take_text(value, "--wait-text needs the text to wait for", out.wait_text, out)) return false;
      out.wait_text_given = true;
      return true;
    case kOptPrintScreen: out.print_screen = true; return true;
    // The codes in kOptions all have a case above, so this is reached only when a new option lacks
    // one. Parsing then stops with out.error still empty, and the caller sees no failure.
    default: return false;
  }
}

// The option's name as the user wrote it, for a message.
std::string option_name(const char* word) {
  // Cuts the value off at the first '=', so "--frmes=10" is reported as "--frmes".
  std::string w = word;
  std::size_t eq = w.find('=');
  return eq == std::string::npos ? w : w.substr(0, eq);
}

}  // namespace

// Works in stages: cut off the -c text, run getopt_long over the rest, take the plain words, then
// check options that depend on each other. The first error stays, because each later stage runs
// only while out.error is empty. On an error the other fields hold whatever was read before it, so
// callers must look at `error` first.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine out;
  // -c (or -C) takes the rest of the line as typed, the text right after the letter
  // first: what comes after it is no option.
  std::size_t options_end = args.size();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" there are no more switches, so a later "-c" is a plain word.
    if (a == "--") break;
    // The second character decides, so long options such as --clock-origin do not match: theirs is
    // another '-'.
    if (a.size() >= 2 && a[0] == '-' && (a[1] == 'c' || a[1] == 'C')) {
      std::string text = a.substr(2);
      // The arguments are joined by single blanks. "-cdir" "b:" gives "dir b:", while "-c" "dir"
      // gives " dir" with a leading blank, since nothing follows the letter.
      for (std::size_t j = i + 1; j < args.size(); ++j) text += " " + args[j];
      out.type_ahead = text;
      options_end = i;
      break;
    }
  }

  // getopt_long wants writable char pointers and may reorder them, so it gets a copy and `args`
  // stays unchanged. `copy` must not grow or be changed once argv points into its strings.
  std::vector<std::string> copy(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(options_end));
  std::vector<char*> argv;
  std::string program = "koru";
  // getopt_long skips argv[0] as the program name, so something must stand there.
  argv.push_back(program.data());
  for (std::string& a : copy) argv.push_back(a.data());
  // The closing null is part of the argv convention and is not counted in argc.
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size() - 1);

  // getopt keeps its place in global variables; without this a second call would go on where the
  // first one ended. For the same reason two threads must not parse at once.
  optind = 0;  // a fresh scan (GNU getopt re-initialises on 0)
  opterr = 0;  // the messages are ours
  for (;;) {
    int index = -1;
    // The leading ':' in kShortOptions makes a missing value come back as ':' instead of '?',
    // which gives the two cases their own messages.
    int code = getopt_long(argc, argv.data(), kShortOptions, kOptions, &index);
    if (code == -1) break;
    // optind already points past the option just read, so the word before it is the one to name
    // for a long option.
    const char* word = argv[optind - 1] ? argv[optind - 1] : "";
    if (code == '?') {
      // For a short option optopt holds the letter. For a long one it is 0 or a code from 256 up,
      // and the name has to come from the word itself.
      if (optopt != 0 && optopt < 256) {
        out.error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
      } else {
        out.error = "unknown option '" + option_name(word) + "'";
      }
      break;
    }
    if (code == ':') {
      // A long option without its value leaves its code here: "--frames" as the last word gives
      // 258, so the message uses the word.
      if (optopt != 0 && optopt < 256) {
        out.error = std::string("-") + static_cast<char>(optopt) + " needs a value";
      } else {
        out.error = option_name(word) + " needs a value";
      }
      break;
    }
    if (!apply_option(code, optarg, out)) break;
  }
  if (out.error.empty()) {
    // GNU getopt moves the plain words behind the options while scanning, so they now stand from
    // optind to the end, in their original order, wherever they were typed. They are applied after
    // all options.
    for (int i = optind; i < argc; ++i) {
      if (!take_word(argv[static_cast<std::size_t>(i)], out)) {
        out.error = std::string("'") + argv[static_cast<std::size_t>(i)] +
                    "' is neither a disk image (.xdf, .dim, .2hd, .dup, .hdm) nor a configuration file (.cfg)";
        break;
      }
    }
  }
  // Only the presence of a file name is checked here, not whether it holds "%d".
  if (out.error.empty() && out.screenshot_every && out.screenshot.empty())
    out.error = "--screenshot-every needs --screenshot FILE with %d in the name";
  if (out.error.empty() && out.save_at_frame != 0 && out.save_state.empty())
    out.error = "--at-frame needs --save-state FILE";
  // Without --at-frame the state is saved at the end of the run: "--save-state s --frames 600"
  // sets save_at_frame to 600. A run with no frame limit has no such end, so it is an error.
  if (out.error.empty() && !out.save_state.empty() && out.save_at_frame == 0) {
    if (out.frames == 0) {
      out.error = "--save-state needs --at-frame N (or --frames N, to save at the end)";
    } else {
      out.save_at_frame = out.frames;
    }
  }
  // True only when no -c was found; with one, quotes in the names stay. For an image typed as
  // "a.xdf" in quotes, take_word leaves the opening quote in the derived configuration name, and
  // it is removed here too.
  if (options_end == args.size()) {
    remove_quotes(out.image_name);
    remove_quotes(out.config_name);
  }
  return out;
}

// The frame limit is inserted from kMostFrames, so the help follows the parser. The other figures,
// such as the default of 3000, are plain text and must be changed by hand.
std::string usage_text() {
  std::string most = std::to_string(kMostFrames);
  return "usage: koru [options] [image.xdf | config.cfg] [-c TEXT]\n"
         "       koru run [--system IMAGE] [--timeout SECONDS] PROGRAM.X [ARGUMENTS...]\n"
         "                     run an X68000 program as a host command (koru run --help)\n"
         "  -c TEXT            type TEXT into the machine once it is up (';' is Enter); takes\n"
         "                     the rest of the line, so it comes last\n"
         "  -n                 do not save the configuration at shutdown\n"
         "  -o FILE            use FILE as the configuration file\n"
         "  --headless         run without a window\n"
         "  --debugger         open the debugger on standard input and output, also from a pipe\n"
         "  --fullscreen       open the window full screen\n"
         "  --frames N         stop the run after N frames (1 to " +
         most +
         "); under --debugger, g, u\n"
         "                     and n stop there too\n"
         "  --screenshot FILE  save the screen as a PNG picture when the run ends\n"
         "  --screenshot-every K  save one every K frames instead (FILE holds %d for the frame)\n"
         "  --register-dump    write register.log at the end of the run\n"
         "  --boot-benchmark   run headless until the operating system's prompt (at most\n"
         "                     --frames N, default 3000) and print the frames and host time\n"
         "  --guard ANSWER     answer the boot-area write guard's question: allow (the default),\n"
         "                     allow-all (and ask no more) or refuse\n"
         "  --wav FILE         write the sound output to FILE (16-bit stereo WAVE)\n"
         "  --host-folder DIR  offer DIR to Human68k as a host drive unit for this run\n"
         "                     (repeatable; after the HOSTDIRn folders of the settings)\n"
         "  --save-state FILE  save the whole machine to FILE after frame --at-frame N (or at the\n"
         "                     end of --frames N); the run goes on to --frames\n"
         "  --at-frame N       the frame after which --save-state saves\n"
         "  --load-state FILE  start the machine from the state in FILE; --frames then counts the\n"
         "                     frames run after the load\n"
         "  --state-disks current|refuse  a disk image that changed since the state was saved:\n"
         "                     go on with the image as it is, or refuse the load (the default)\n"
         "  --clock-origin S   headless: the calendar starts at S seconds since 1970 (else the\n"
         "                     host's time at the start) and follows emulated time\n"
         "  --script FILE.lua  drive the machine with a Lua script (docs/SCRIPTING.md); headless,\n"
         "                     the run ends when the script does\n"
         "  --wait-text TEXT   end the run once the text screen shows TEXT (headless)\n"
         "  --print-screen     print the text screen on stdout when the run ends (headless)\n"
         "  --help             show this text\n"
         "  --version          show the version\n"
         "Long options take their value after a blank or after '=' (--frames=600).\n"
         "exit status: 0 done; 1 the machine did not start, the disk image named cannot be\n"
         "used (headless), a screenshot or the sound capture failed, or a state could not be\n"
         "saved or loaded; 2 bad arguments or no display; 3 a file could not be saved at the end\n"
         "(the message says which); 4 the script failed (its file and line are shown); 5 the\n"
         "run ended before --wait-text's text appeared; a script's stop(N) gives N. With\n"
         "--script or --print-screen the one-line summary goes to stderr.\n";
}

// Ends with its own newline, as usage_text does.
std::string version_text() { return std::string("koru ") + KORU_VERSION + "\n"; }

}  // namespace koru
