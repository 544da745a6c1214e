// koru-sst FOLDER: runs the MC68000 single-step suite in FOLDER on a flat 16 MB RAM bus
// and reports per file and in total. TAS and TRAPV are reported apart: the suite's
// records of them are known to be unreliable.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "sst/sst_suite.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSkipped = 77;

bool unreliable(const std::string& file) { return file.rfind("TAS.", 0) == 0 || file.rfind("TRAPV.", 0) == 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  std::string only;
  int show = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--show" && i + 1 < argc) {
      show = std::atoi(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (folder.empty()) {
      folder = a;
    } else {
      std::fprintf(stderr, "usage: koru-sst FOLDER [--only PREFIX] [--show N]\n");
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: koru-sst FOLDER [--only PREFIX] [--show N]\n");
    return 2;
  }
  if (!fs::is_directory(folder)) {
    const char* require = std::getenv("KORU_REQUIRE_FIXTURES");
    std::printf("koru-sst: %s not found: the single-step suite is skipped\n", folder.c_str());
    return require && std::strcmp(require, "1") == 0 ? 1 : kSkipped;
  }

  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.size() > 9 && name.ends_with(".json.bin") && name.rfind(only, 0) == 0) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::printf("koru-sst: no .json.bin files in %s\n", folder.c_str());
    return 1;
  }

  koru::HeadlessHost host;  // receives the "MPU HALT" message of a double fault, if any
  koru::set_host(&host);
  koru::sst::prepare();

  long passed = 0, failed = 0, apart_passed = 0, apart_failed = 0;
  for (const std::string& file : files) {
    std::vector<koru::sst::Test> tests;
    std::string error;
    if (!koru::sst::read_file((fs::path(folder) / file).string(), tests, error)) {
      std::printf("%s: %s\n", file.c_str(), error.c_str());
      ++failed;
      continue;
    }
    koru::sst::Family family = koru::sst::family_of(file);
    long ok = 0, shown = 0;
    for (const koru::sst::Test& t : tests) {
      std::string diff = koru::sst::run_test(t, family);
      if (diff.empty()) {
        ++ok;
      } else if (shown < show) {
        std::printf("  FAIL %s:%s\n", t.name.c_str(), diff.c_str());
        ++shown;
      }
    }
    long bad = static_cast<long>(tests.size()) - ok;
    std::string base = file.substr(0, file.size() - 9);
    if (unreliable(file)) {
      std::printf("%-16s %4ld passed, %4ld failed  (unreliable in this suite: not counted)\n", base.c_str(), ok, bad);
      apart_passed += ok;
      apart_failed += bad;
    } else {
      std::printf("%-16s %4ld passed, %4ld failed\n", base.c_str(), ok, bad);
      passed += ok;
      failed += bad;
    }
  }
  if (apart_passed + apart_failed > 0) {
    std::printf("TAS and TRAPV: %ld passed, %ld failed (not counted)\n", apart_passed, apart_failed);
  }
  std::printf("%ld passed, %ld failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
