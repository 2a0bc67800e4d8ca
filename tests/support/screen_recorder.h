#ifndef VARNEL_TESTS_SUPPORT_SCREEN_RECORDER_H_
#define VARNEL_TESTS_SUPPORT_SCREEN_RECORDER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_screen.h"

namespace varnel::testing {

// A run's screen that keeps what it is shown.
class ScreenRecorder final : public RunScreen {
 public:
  void SetStatusText(std::string_view text) override {
    statuses.emplace_back(text);
    if (on_status) on_status(text);
  }
  int ProgressMax() override { return 300; }
  void SetProgressValue(int value) override { progress = value; }
  void ShowError(std::string_view message) override { errors.emplace_back(message); }
  void ShowInformation(std::string_view message) override { informations.emplace_back(message); }

  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  std::vector<std::string> informations;
  int progress = 0;
  // Called after each status text, while the run goes on.
  std::function<void(std::string_view)> on_status;
};

// A clock that stands still at 10:00:00 of a day in 2004.
class StillClock final : public RunClock {
 public:
  int SecondsNow() override { return 36000; }
  int TodayYear() override { return 2004; }
};

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_SUPPORT_SCREEN_RECORDER_H_
