// RunScreen and RunClock, through which a run shows its progress and messages
// and reads the time, in the window or on the batch tool's terminal.
#ifndef VARNEL_RUN_RUN_SCREEN_H_
#define VARNEL_RUN_RUN_SCREEN_H_

#include <cstdint>
#include <string_view>

namespace varnel {

// What an extraction run shows while it goes on: the window's status panel 2,
// progress bar and message boxes, or the batch tool's terminal.
class RunScreen {
 public:
  virtual ~RunScreen() = default;

  virtual void SetStatusText(std::string_view text) = 0;
  virtual int ProgressMax() = 0;
  virtual void SetProgressValue(int value) = 0;
  // The records read so far, for an input whose length is not known before
  // it ends (a pipe); the bar then stays where it is.
  virtual void SetProgressCount(std::uint64_t) {}
  // Both wait until the message has been seen, as a modal box does.
  virtual void ShowError(std::string_view message) = 0;
  virtual void ShowInformation(std::string_view message) = 0;
  // What only an operator who asked for details sees, such as the bytes of
  // an input that were not read as records; nothing by default.
  virtual void ShowDetail(std::string_view) {}
  // Something the operator may want to know that changes nothing in the run,
  // such as an empty input; a screen may leave it out.
  virtual void ShowWarning(std::string_view) {}
  // A run refused before it could do harm, such as writing over its input.
  virtual void ShowRefusal(std::string_view message) { ShowError(message); }
  // Asked between batches of records, and between an output's files as the
  // outputs are readied at the end: true ends the run at once, and every
  // output is left as it was. It may be asked from a thread of the run's
  // own, beside the run's thread, and so must read what it tells from
  // something another thread may read at the same time, such as the flag
  // of a signal.
  virtual bool StopRequested() { return false; }
};

// The time of day and today's year, as the run reads them.
class RunClock {
 public:
  virtual ~RunClock() = default;

  // Seconds since midnight, local time.
  virtual int SecondsNow() = 0;
  virtual int TodayYear() = 0;
};

}  // namespace varnel

#endif  // VARNEL_RUN_RUN_SCREEN_H_
