// ForEachPart: independent parts of the end of a run's work spread over the
// processors.
#ifndef VARNEL_REPORT_PARALLEL_PARTS_H_
#define VARNEL_REPORT_PARALLEL_PARTS_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace varnel {

// Calls work(i) for every i below `count`, on as many threads as there are
// processors the process may run on; the parts must not touch each other's
// data.
template <typename Work>
void ForEachPart(std::size_t count, Work&& work) {
  const std::size_t threads = std::min<std::size_t>(count, platform::UsableProcessors());
  std::atomic<std::size_t> next = 0;
  const auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace varnel

#endif  // VARNEL_REPORT_PARALLEL_PARTS_H_
