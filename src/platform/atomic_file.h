// AtomicFile, an output file delivered whole or not at all: written under a
// temporary name beside its target and renamed over it once complete.
#ifndef VARNEL_PLATFORM_ATOMIC_FILE_H_
#define VARNEL_PLATFORM_ATOMIC_FILE_H_

#include <cstdio>
#include <span>
#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace varnel::platform {

// An output file that is delivered whole or not at all. A regular file (or
// one that does not exist yet) is written under a temporary name beside it,
// ".NAME.varnel-PID-XXXXXX" with the writer's process id, and renamed over it
// by Commit; until then, and for good after Discard, the old file stays as it
// was. The temporary files that writers which have gone left in the
// directory are removed first. A symbolic link is followed, so that the file
// it points to is replaced and the link stays; the new file keeps the old
// one's permission bits, and its owner when the program runs as root.
// Devices, pipes, standard output and the names under /dev and /proc are
// written directly. Where the directory takes no temporary file, a new or
// empty file is written in place (warning() then says so), and made new or
// empty again by Discard; a file that holds anything is refused.
class AtomicFile {
 public:
  enum class Sync {
    kFile,  // Commit brings the file and its directory onto the disk
    kNone,  // the caller syncs, once for many files
  };

  AtomicFile() = default;
  // Discards what was not committed.
  ~AtomicFile();
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // A standard stream, written directly and left open.
  static AtomicFile Borrow(std::FILE* stream, std::string name);

  // Readies `path` for writing from its start; the target is not touched yet
  // unless it is written directly.
  [[nodiscard]] Status Open(const std::string& path);
  [[nodiscard]] Status Write(std::span<const char> bytes);
  // Closes the file without delivering it, so that few stay open at a time;
  // Resume opens it again for adding at its end.
  [[nodiscard]] Status Suspend();
  [[nodiscard]] Status Resume();
  // Ends the writing: with kFile the bytes are brought onto the disk, and
  // the file is closed. Commit then has only the rename left to do, so that
  // many files can be made ready before the first replaces its old one.
  [[nodiscard]] Status Finish(Sync sync);
  // Delivers the file: the temporary file is renamed over the target, and
  // with kFile the file and the directory are synced first and after.
  [[nodiscard]] Status Commit(Sync sync = Sync::kFile);
  // Removes the temporary file. A target written directly keeps what it got.
  void Discard();

  // The target as it was named.
  const std::string& name() const { return name_; }
  // The directory of the file that is replaced, after symbolic links.
  const std::string& directory() const { return directory_; }
  // Why a file is written in place; empty when it is not.
  const std::string& warning() const { return warning_; }

 private:
  Status OpenDirect(File target);
  Status OpenTemporary(File target, const std::string& resolved);

  File file_;
  std::string name_;
  std::string target_path_;  // after symbolic links
  std::string directory_;
  std::string temp_path_;  // empty when written directly
  bool borrowed_ = false;
  bool regular_ = false;  // a regular file written directly, which is synced
  bool finished_ = false;
  // Written in place, and what the target was before.
  enum class InPlace { kNo, kNew, kEmpty };
  InPlace in_place_ = InPlace::kNo;
  std::string warning_;
};

// Brings what was written to every file of the file system that holds
// `directory` onto the disk at once (syncfs on Linux); fails where the system
// has no such call, and the caller syncs file by file.
[[nodiscard]] Status SyncFileSystem(const std::string& directory);

// Brings a directory's entries, such as a new name, onto the disk.
[[nodiscard]] Status SyncDirectory(const std::string& directory);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_ATOMIC_FILE_H_
