// The fuzz targets' shared set-up: program load once, the scratch folder, fresh machines.

#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/wiring.h"
#include "base/paths.h"
#include "cpu/mc68_exe.h"
#include "cpu/mc68_ini.h"
#include "debugger/debugger.h"
#include "machine/machine_state.h"
#include "storage/fat_volume.h"
#include "support/machine_setup.h"

namespace koru::fuzz {
namespace {

std::string g_scratch;
test::FakeHost* g_host = nullptr;
int g_saved_out = -1, g_saved_err = -1;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}

}  // namespace

void start_program() {
  if (!g_scratch.empty()) return;
  build_dispatch();
  install_machine_wiring();
  attach_debugger();
  // In memory where the host has a tmpfs: the targets write their files anew for every
  // input, and on a disk file system each rewrite is flushed at close (most of the time).
  // scripts/fuzz names a folder of its own (KORU_FUZZ_SCRATCH), which it removes at its
  // end: a target that fails ends without removing its scratch folder.
  std::error_code ec;
  const char* named = std::getenv("KORU_FUZZ_SCRATCH");
  std::filesystem::path base = named && *named ? std::filesystem::path(named)
                               : std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  std::string pattern = (base / "koru-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_scratch = pattern;
  std::atexit(remove_scratch);
  std::filesystem::current_path(g_scratch);
  ProgramPaths& p = program_paths();
  p.start_folder = g_scratch;
  p.exe_folder = g_scratch + "/no-such-folder";
  ::setenv("TMP", (g_scratch + "/tmp").c_str(), 1);
}

const std::string& scratch() { return g_scratch; }

void clear_scratch() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_scratch, ec)) std::filesystem::remove_all(e.path(), ec);
  std::filesystem::create_directory(g_scratch + "/tmp", ec);
}

std::string write_scratch(const std::string& name, const void* data, std::size_t size) {
  std::string path = g_scratch + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

std::string write_scratch(const std::string& name, const std::vector<uint8_t>& bytes) {
  return write_scratch(name, bytes.data(), bytes.size());
}

test::FakeHost& fresh_machine(bool memory) {
  test::stop_test_machine();
  delete g_host;
  g_host = new test::FakeHost;
  test::start_test_machine(*g_host);
  if (memory) test::install_test_memory();
  return *g_host;
}

void step() {
  machine.service_requests = 0;
  run_flags_store(kRunStop);
  run_entry(1);
}

std::vector<uint8_t> damaged_image(Input& in, bool hard_disk) {
  std::vector<uint8_t> image = hard_disk ? *FatVolume::blank_hard_disk(1, nullptr) : FatVolume::blank_floppy();
  std::vector<uint8_t> front = in.bytes(std::min<std::size_t>(in.u16(), image.size()));
  std::copy(front.begin(), front.end(), image.begin());
  return image;
}

void quietly_begin() {
  if (std::getenv("KORU_FUZZ_VERBOSE")) return;
  std::fflush(stdout);
  std::fflush(stderr);
  g_saved_out = ::dup(1);
  g_saved_err = ::dup(2);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  ::close(null);
}

void quietly_end() {
  if (g_saved_out < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(g_saved_out, 1);
  ::dup2(g_saved_err, 2);
  ::close(g_saved_out);
  ::close(g_saved_err);
  g_saved_out = g_saved_err = -1;
}

}  // namespace koru::fuzz
