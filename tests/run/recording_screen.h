// A RunScreen that keeps what a run shows and a RunClock that gives scripted
// readings, for the run's tests.
#ifndef VARNEL_TESTS_RUN_RECORDING_SCREEN_H_
#define VARNEL_TESTS_RUN_RECORDING_SCREEN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/run_screen.h"

namespace varnel::testing {

// Keeps everything a run shows, in order.
class RecordingScreen final : public RunScreen {
 public:
  void SetStatusText(std::string_view text) override {
    statuses.emplace_back(text);
    if (on_status) on_status(text);
  }
  int ProgressMax() override { return 300; }
  void SetProgressValue(int value) override { progress.push_back(value); }
  void SetProgressCount(std::uint64_t records) override { counts.push_back(records); }
  void ShowError(std::string_view message) override { errors.emplace_back(message); }
  void ShowInformation(std::string_view message) override { information.emplace_back(message); }
  void ShowWarning(std::string_view message) override { warnings.emplace_back(message); }
  bool StopRequested() override { return stop_requested && stop_requested(); }

  std::vector<std::string> statuses;
  std::vector<int> progress;
  std::vector<std::uint64_t> counts;
  std::vector<std::string> errors;
  std::vector<std::string> information;
  std::vector<std::string> warnings;
  // Called after each status text, while the run goes on.
  std::function<void(std::string_view)> on_status;
  // What StopRequested answers; no stop when it is not set.
  std::function<bool()> stop_requested;
};

// Gives the clock readings it was handed, one a call, then the last again.
class ScriptedClock final : public RunClock {
 public:
  explicit ScriptedClock(std::vector<int> seconds, int year = 2004)
      : seconds_(std::move(seconds)), year_(year) {}

  int SecondsNow() override {
    const int now = seconds_[next_];
    if (next_ + 1 < seconds_.size()) ++next_;
    return now;
  }
  int TodayYear() override { return year_; }

 private:
  std::vector<int> seconds_;
  std::size_t next_ = 0;
  int year_;
};

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_RUN_RECORDING_SCREEN_H_
