// The real-time timer thread's ticks.

#include "host/real_timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace koru::test {
namespace {

std::atomic<int> g_fast{0};
std::atomic<int> g_slow{0};

TEST(RealTimers, TicksRunOnTheirThreadUntilStopped) {
  RealTimers timers;
  uint32_t min_ms = 0, max_ms = 0;
  ASSERT_TRUE(timers.capabilities(min_ms, max_ms));
  EXPECT_GE(min_ms, 1u);
  EXPECT_LE(min_ms, 10u);
  int32_t fast = timers.start_periodic(min_ms, [] { ++g_fast; });
  int32_t slow = timers.start_periodic(20, [] { ++g_slow; });
  ASSERT_GT(fast, 0);
  ASSERT_GT(slow, 0);
  EXPECT_NE(fast, slow);
  while (g_slow.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  timers.stop(fast);
  int after_stop = g_fast.load();
  EXPECT_GT(after_stop, g_slow.load());  // the finer tick came more often
  while (g_slow.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(g_fast.load(), after_stop);  // a stopped tick never fires again
  timers.stop(slow);
  EXPECT_EQ(timers.start_periodic(5, nullptr), 0);
}

}  // namespace
}  // namespace koru::test
