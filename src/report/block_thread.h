#ifndef VARNEL_REPORT_BLOCK_THREAD_H_
#define VARNEL_REPORT_BLOCK_THREAD_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "platform/signal_mask.h"

namespace varnel {

// A thread of its own that counts what other threads hand it, a block of
// items at a time, into tables that no other thread touches: the tables
// stay in the caches of one processor, and nobody waits at their lock.
// Blocks go back and forth between the threads, so that the memory is
// taken once and not handed from one thread's heap to another's.
template <typename Item>
class BlockThread {
 public:
  using Block = std::vector<Item>;

  // `count` is called on the thread, for every block in the order they
  // came; a block holds `room` items.
  BlockThread(std::size_t room, std::function<void(std::span<const Item>)> count)
      : room_(room), count_(std::move(count)) {
    // Signals are for the thread that reads the input.
    const platform::SignalsBlocked blocked;
    thread_ = std::thread([this] { Run(); });
  }
  ~BlockThread() { Finish(); }

  BlockThread(const BlockThread&) = delete;
  BlockThread& operator=(const BlockThread&) = delete;

  // Before Finish: hands `block` on and leaves an empty one with room in its
  // place; waits while the thread is kQueued blocks behind.
  void HandOn(Block& block) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return queue_.size() < kQueued; });
      queue_.push_back(std::move(block));
      block = spare_.empty() ? Block() : std::move(spare_.back());
      if (!spare_.empty()) spare_.pop_back();
    }
    changed_.notify_all();
    block.reserve(room_);
  }

  // Waits until every block handed on has been counted, and ends the thread.
  void Finish() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Enough that the thread seldom runs dry, few enough that what is on its
  // way stays a small part of the memory.
  static constexpr std::size_t kQueued = 16;

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      Block block = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      changed_.notify_all();
      count_(block);
      block.clear();
      lock.lock();
      spare_.push_back(std::move(block));
    }
  }

  std::size_t room_;
  std::function<void(std::span<const Item>)> count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queue_;
  std::vector<Block> spare_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_BLOCK_THREAD_H_
