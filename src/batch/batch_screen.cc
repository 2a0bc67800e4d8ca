// How BatchScreen writes to the terminal: the progress line cleared before a
// message and drawn again after it, and the summary on a stream of its own.
#include "batch/batch_screen.h"

#include <utility>

#include "platform/stop_signals.h"
#include "platform/streams.h"

namespace varnel {

void BatchScreen::SetStatusText(std::string_view text) {
  status_ = text;
  value_ = 0;
  if (status_.empty()) {
    ClearProgress();
  } else {
    DrawProgress();
  }
}

void BatchScreen::SetProgressValue(int value) {
  value_ = value;
  count_.reset();
  if (!status_.empty()) DrawProgress();
}

void BatchScreen::SetProgressCount(std::uint64_t records) {
  count_ = records;
  if (!status_.empty()) DrawProgress();
}

void BatchScreen::ShowError(std::string_view message) {
  ClearProgress();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  if (!status_.empty()) DrawProgress();
}

void BatchScreen::ShowDetail(std::string_view text) {
  if (verbose_) ShowError(text);
}

bool BatchScreen::StopRequested() { return platform::StopSignal() != 0; }

void BatchScreen::ShowRefusal(std::string_view message) {
  ShowError("varnel-batch: " + std::string(message));
}

void BatchScreen::ShowInformation(std::string_view message) {
  ClearProgress();
  Status written = platform::WriteLine(summary_stream_, summary_name_, message);
  if (!written.ok() && summary_status_.ok()) summary_status_ = std::move(written);
}

void BatchScreen::DrawProgress() {
  if (!live_) return;
  // A count, once set, takes the place of the percentage; without one, a value of 100 out of 300
  // shows as 33%.
  const std::string line = status_ + "  " +
                           (count_ ? std::to_string(*count_) + " records"
                                   : std::to_string(value_ * 100 / kProgressMax) + "%");
  // Spaces cover the rest of a longer line drawn before.
  const std::size_t cover = drawn_ > line.size() ? drawn_ - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(cover), "");
  std::fflush(stderr);
  drawn_ = line.size();
}

void BatchScreen::ClearProgress() {
  if (!live_ || drawn_ == 0) return;
  // The second carriage return puts the cursor back at the left edge, where the next message
  // begins.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
  std::fflush(stderr);
  drawn_ = 0;
}

}  // namespace varnel
