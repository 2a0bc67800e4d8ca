#ifndef VARNEL_APP_BATCH_SCREEN_H_
#define VARNEL_APP_BATCH_SCREEN_H_

#include <cstdio>
#include <string>

#include "app/run_screen.h"

namespace varnel {

// The batch tool's screen: messages as lines on the terminal, and with `live`
// a progress line on standard error redrawn in place.
class BatchScreen final : public RunScreen {
 public:
  BatchScreen(std::FILE* summary_stream, bool live)
      : summary_stream_(summary_stream), live_(live) {}

  void SetStatusText(std::string_view text) override;
  int ProgressMax() override { return kProgressMax; }
  void SetProgressValue(int value) override;
  void ShowError(std::string_view message) override;
  void ShowInformation(std::string_view message) override;

 private:
  static constexpr int kProgressMax = 300;

  void DrawProgress();
  void ClearProgress();

  std::FILE* summary_stream_;
  bool live_;
  std::string status_;
  int value_ = 0;
  std::size_t drawn_ = 0;  // characters of the progress line on screen
};

}  // namespace varnel

#endif  // VARNEL_APP_BATCH_SCREEN_H_
