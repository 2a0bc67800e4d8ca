// Tests of the usable processors: at least one, no more than the machine has,
// and as many as the affinity mask allows.
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace varnel {
namespace {

TEST(UsableProcessorsTest, AtLeastOneAndNoMoreThanTheMachineHas) {
  const unsigned usable = platform::UsableProcessors();
  EXPECT_GE(usable, 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(usable, std::thread::hardware_concurrency());
  }
}

#ifdef __linux__
// The count follows the affinity mask, as `taskset` sets it, not the
// machine. A thread of its own is narrowed, so that the test's own thread
// keeps every processor.
TEST(UsableProcessorsTest, FollowsTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  ASSERT_FALSE(processors.empty());

  for (std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    if (processors.size() < count) continue;
    unsigned seen = 0;
    std::thread narrowed([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t i = 0; i < count; ++i) CPU_SET(processors[i], &set);
      if (sched_setaffinity(0, sizeof set, &set) == 0) seen = platform::UsableProcessors();
    });
    narrowed.join();
    EXPECT_EQ(seen, count);
  }
}
#endif

}  // namespace
}  // namespace varnel
