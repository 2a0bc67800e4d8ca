// The watch of a directory: which files are due each round, and the loop that
// loads them into the database until a stop signal.
#ifndef VARNEL_BATCH_WATCH_LOOP_H_
#define VARNEL_BATCH_WATCH_LOOP_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "run/run_screen.h"
#include "store/store_backend.h"

namespace varnel {

// Decides, round by round, which files of a watched directory are loaded: a
// file that is new or whose size changed since the last round waits one
// round, as a copy may still be in progress; one that holds still is loaded
// when its size differs from its last load's.
class WatchRounds {
 public:
  // The names to load this round, from the sizes the directory shows now.
  std::vector<std::string> Due(const std::map<std::string, std::uint64_t>& sizes);
  void Loaded(const std::string& name, std::uint64_t size) { loaded_[name] = size; }

 private:
  bool first_round_ = true;  // what is there at the start is no copy caught midway
  std::map<std::string, std::uint64_t> seen_;
  std::map<std::string, std::uint64_t> loaded_;
};

// Every options.interval_s seconds loads what WatchRounds finds due in
// options.watch_dir into the store, one file at a time with a line for each
// load, until SIGINT, SIGTERM or SIGHUP, which roll the current file back and end
// the watch with status 0. A failure of the database ends it with 1.
int WatchDirectory(const BatchOptions& options, StoreBackend& backend, const std::string& shaped_by,
                   RunClock& clock);

}  // namespace varnel

#endif  // VARNEL_BATCH_WATCH_LOOP_H_
