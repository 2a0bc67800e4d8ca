// The watch of a directory and its subfolders: which files are due each
// round, and the loop that loads them into the database until a stop signal.
#ifndef VARNEL_BATCH_WATCH_LOOP_H_
#define VARNEL_BATCH_WATCH_LOOP_H_

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "platform/file_identity.h"
#include "run/run_screen.h"
#include "store/store_waits.h"

namespace varnel {

// A file of the watched folder, or of one of its subfolders, whose name is
// the exchange the file comes from.
struct WatchedName {
  std::string folder;  // empty for the watched folder itself
  std::string name;

  auto operator<=>(const WatchedName&) const = default;
  // "TGCBR1501.DAT", or "SITE/TGCBR1501.DAT" in a subfolder.
  std::string Shown() const { return folder.empty() ? name : folder + "/" + name; }
};

// What a round sees of a file: enough to tell that it changed, even when
// another file of the same size took its place.
struct WatchedFile {
  std::uint64_t size = 0;
  std::filesystem::file_time_type modified;
  std::optional<platform::FileIdentity> identity;

  bool operator==(const WatchedFile&) const = default;
};

using WatchedFiles = std::map<WatchedName, WatchedFile>;

// Decides, round by round, which files of a watched folder are loaded: a
// file that is new or that changed since the last round waits one round, as
// a copy may still be in progress; one that holds still is loaded when it
// is not as it was at its last load.
class WatchRounds {
 public:
  // The files to load this round, from what the folder shows now.
  std::vector<WatchedName> Due(const WatchedFiles& files);
  void Loaded(const WatchedName& name, const WatchedFile& file) { loaded_[name] = file; }

 private:
  bool first_round_ = true;  // what is there at the start is no copy caught midway
  WatchedFiles seen_;
  WatchedFiles loaded_;
};

// Every options.interval_s seconds loads what WatchRounds finds due in
// options.watch_dir and its subfolders into the database, one file at a
// time with a line for each load, until SIGINT, SIGTERM or SIGHUP, which
// roll the current file back and end the watch with status 0. A database
// that cannot be reached is tried again, ever more slowly, and the files
// that came meanwhile are loaded once it is back; a file that fails is
// tried again in later rounds. Only a database of another shape, or one
// that never opened, ends the watch, with status 1. The watch keeps its row
// of table collectors up to date: after each round that loaded a file or
// met an error, and after an idle one once options.heartbeat_s have passed
// since the last save.
int WatchDirectory(const BatchOptions& options, const StoreWaits& waits,
                   const std::string& shaped_by, RunClock& clock);

}  // namespace varnel

#endif  // VARNEL_BATCH_WATCH_LOOP_H_
