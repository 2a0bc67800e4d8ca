// The team's helpers wait for a job, take its parts until none is left, and
// tell the caller when they are done.
#include "report/flags/work_team.h"

#include "platform/processors.h"
#include "platform/signal_mask.h"

namespace varnel {

WorkTeam::WorkTeam(std::size_t helpers) {
  // Signals are for the thread that reads the input.
  const platform::SignalsBlocked blocked;
  for (std::size_t thread = 1; thread <= helpers; ++thread) {
    helpers_.emplace_back([this, thread] { Help(thread); });
  }
}

WorkTeam::WorkTeam() : WorkTeam(platform::UsableProcessors() - 1) {}

WorkTeam::~WorkTeam() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkTeam::ForEach(std::size_t parts,
                       const std::function<void(std::size_t, std::size_t)>& work) {
  if (helpers_.empty() || parts <= 1) {
    for (std::size_t part = 0; part < parts; ++part) work(part, 0);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    work_ = &work;
    parts_ = parts;
    next_ = 0;
    busy_ = helpers_.size();
    ++job_;
  }
  changed_.notify_all();
  TakeParts(0);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return busy_ == 0; });
  work_ = nullptr;
}

void WorkTeam::TakeParts(std::size_t thread) {
  for (std::size_t part = next_++; part < parts_; part = next_++) (*work_)(part, thread);
}

void WorkTeam::Help(std::size_t thread) {
  std::size_t done = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || job_ != done; });
    if (closing_) return;
    done = job_;
    lock.unlock();
    TakeParts(thread);
    lock.lock();
    if (--busy_ == 0) changed_.notify_all();
  }
}

}  // namespace varnel
