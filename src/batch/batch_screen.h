// BatchScreen, the batch tool's RunScreen: messages as lines on the terminal,
// and a progress line redrawn in place.
#ifndef VARNEL_BATCH_BATCH_SCREEN_H_
#define VARNEL_BATCH_BATCH_SCREEN_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/status.h"
#include "run/run_screen.h"

namespace varnel {

// The batch tool's screen: messages as lines on the terminal, and with `live`
// a progress line on standard error redrawn in place.
class BatchScreen final : public RunScreen {
 public:
  // With `verbose` the details are shown on standard error too.
  BatchScreen(std::FILE* summary_stream, std::string summary_name, bool live, bool verbose)
      : summary_stream_(summary_stream),
        summary_name_(std::move(summary_name)),
        live_(live),
        verbose_(verbose) {}

  void SetStatusText(std::string_view text) override;
  int ProgressMax() override { return kProgressMax; }
  void SetProgressValue(int value) override;
  void SetProgressCount(std::uint64_t records) override;
  void ShowError(std::string_view message) override;
  void ShowInformation(std::string_view message) override;
  void ShowDetail(std::string_view text) override;
  void ShowWarning(std::string_view message) override { ShowError(message); }
  // As an error, after the tool's name.
  void ShowRefusal(std::string_view message) override;
  // When a stop signal came.
  bool StopRequested() override;

  // Whether the summary reached its stream: a summary that could not be
  // written must not end in a success status.
  const Status& summary_status() const { return summary_status_; }

 private:
  static constexpr int kProgressMax = 300;

  void DrawProgress();
  void ClearProgress();

  std::FILE* summary_stream_;
  std::string summary_name_;
  bool live_;
  bool verbose_;
  std::string status_;
  int value_ = 0;
  std::optional<std::uint64_t> count_;  // records read, in place of the percentage
  std::size_t drawn_ = 0;               // characters of the progress line on screen
  Status summary_status_;
};

}  // namespace varnel

#endif  // VARNEL_BATCH_BATCH_SCREEN_H_
