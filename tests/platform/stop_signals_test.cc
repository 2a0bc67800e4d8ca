// The stop signals as a program sees them: the first that came, and its name.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace varnel {
namespace {

TEST(StopSignalsTest, TheFirstSignalThatCameIsKept) {
  platform::InstallStopSignals();
  ASSERT_EQ(platform::StopSignal(), 0);
  std::raise(SIGTERM);
  std::raise(SIGINT);
  EXPECT_EQ(platform::StopSignal(), SIGTERM);
  EXPECT_EQ(platform::SignalName(platform::StopSignal()), "SIGTERM");
}

TEST(StopSignalsTest, EveryStopSignalHasItsName) {
  ASSERT_FALSE(platform::StopSignals().empty());
  for (const platform::NamedSignal& named : platform::StopSignals()) {
    EXPECT_EQ(platform::SignalName(named.number), named.name);
    EXPECT_TRUE(named.name.starts_with("SIG")) << named.name;
  }
  EXPECT_EQ(platform::SignalName(SIGABRT), "signal " + std::to_string(SIGABRT));
}

}  // namespace
}  // namespace varnel
