#pragma once
// The third-party fixtures (IPL ROM, Human68k, the MC68000 suite) live outside the
// repository: $KORU_FIXTURES, else ../shared/fixtures beside it. A test whose fixture is
// missing is skipped, unless KORU_REQUIRE_FIXTURES=1 makes that a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace koru::test {

inline std::string fixtures_folder() {
  if (const char* env = std::getenv("KORU_FIXTURES")) return env;
  return KORU_DEFAULT_FIXTURES;
}

inline bool fixtures_required() {
  const char* env = std::getenv("KORU_REQUIRE_FIXTURES");
  return env && std::strcmp(env, "1") == 0;
}

// The path of a fixture file, or empty after skipping (or failing) the test.
#define KORU_FIXTURE(var, relative)                                             \
  std::string var = ::koru::test::fixtures_folder() + "/" + (relative);         \
  if (!std::filesystem::exists(var)) {                                          \
    if (::koru::test::fixtures_required()) FAIL() << "missing fixture " << var; \
    GTEST_SKIP() << "fixture " << var << " not found (set KORU_FIXTURES)";      \
  }

// Copies a shared fixture into a test's folder as a file the test may write: the fixture
// itself, which may be read-only, is never written.
inline void copy_writable(const std::filesystem::path& fixture, const std::filesystem::path& to) {
  std::filesystem::copy_file(fixture, to);
  std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace koru::test
