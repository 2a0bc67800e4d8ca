// AtomicFile's own logic, the same on every system: the temporary file
// beside the target, and the way back to writing in place. The calls it
// makes are each system's own (atomic_file_calls.h).
#include "platform/atomic_file.h"

#include <random>
#include <system_error>
#include <utility>

#include "platform/atomic_file_calls.h"
#include "platform/paths.h"

namespace varnel::platform {
namespace {

std::string TemporaryName(const std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string text = "." + name + ".varnel-";
  for (int i = 0; i < 6; ++i) text += kLetters[pick(random)];
  return text;
}

bool IsRegularFile(const File& file) { return file.Kind() == FileKind::kRegular; }

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  file_ = std::move(other.file_);
  name_ = std::move(other.name_);
  target_path_ = std::move(other.target_path_);
  directory_ = std::move(other.directory_);
  temp_path_ = std::exchange(other.temp_path_, {});
  borrowed_ = std::exchange(other.borrowed_, false);
  regular_ = std::exchange(other.regular_, false);
  finished_ = std::exchange(other.finished_, false);
  warning_ = std::move(other.warning_);
  return *this;
}

AtomicFile AtomicFile::Borrow(std::FILE* stream, std::string name) {
  AtomicFile file;
  file.name_ = name;
  file.file_ = File::Borrow(stream, std::move(name));
  file.borrowed_ = true;
  return file;
}

Status AtomicFile::Open(const std::string& path) {
  Discard();
  name_ = path;
  warning_.clear();
  finished_ = false;
  if (atomic_file_calls::IsStreamName(path)) {
    target_path_ = path;
    return file_.Open(path, File::Mode::kCreate);
  }
  target_path_ = atomic_file_calls::ResolveLinks(path);
  directory_ = SplitPath(target_path_).directory;
  // What to do is decided on the file itself, not on its name.
  File target;
  Status opened = target.Open(target_path_, File::Mode::kUpdate, name_);
  if (!opened.ok() && !opened.IsNotFound()) return opened;
  if (opened.ok() && !IsRegularFile(target)) return OpenDirect(std::move(target));
  return OpenTemporary(std::move(target), target_path_);
}

Status AtomicFile::OpenDirect(File target) {
  file_ = std::move(target);
  regular_ = false;
  return Status::Ok();
}

Status AtomicFile::OpenTemporary(File target, const std::string& resolved) {
  const PathParts parts = SplitPath(resolved);
  Status created;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = JoinPath(parts.directory, TemporaryName(parts.name));
    created = file_.Open(temp, File::Mode::kCreateNew, name_);
    if (created.ok()) {
      temp_path_ = temp;
      if (target.is_open()) atomic_file_calls::KeepModeAndOwner(target, file_);
      return target.Close();
    }
    if (!created.IsAlreadyExists()) break;
  }
  if (!target.is_open()) return created;
  // The file may be written, its directory may not: the old way, in place.
  warning_ = name_ + ": cannot create a temporary file beside it (" +
             std::generic_category().message(created.error_number()) +
             "), so it is written in place";
  if (Status emptied = target.Truncate(); !emptied.ok()) return emptied;
  file_ = std::move(target);
  regular_ = true;
  return Status::Ok();
}

Status AtomicFile::Write(std::span<const char> bytes) { return file_.Write(bytes); }

Status AtomicFile::Suspend() {
  if (borrowed_) return Status::Ok();
  return file_.Close();
}

Status AtomicFile::Resume() {
  if (borrowed_ || finished_ || file_.is_open()) return Status::Ok();
  const std::string& path = temp_path_.empty() ? target_path_ : temp_path_;
  return file_.Open(path, File::Mode::kAppend, name_);
}

Status AtomicFile::Finish(Sync sync) {
  if (borrowed_ || finished_) return Status::Ok();
  if (Status resumed = Resume(); !resumed.ok()) return resumed;
  if (sync == Sync::kFile && (regular_ || !temp_path_.empty())) {
    if (Status synced = file_.Sync(); !synced.ok()) return synced;
  }
  if (Status closed = file_.Close(); !closed.ok()) return closed;
  finished_ = true;
  return Status::Ok();
}

Status AtomicFile::Commit(Sync sync) {
  if (borrowed_) return Status::Ok();
  if (Status finished = Finish(sync); !finished.ok()) return finished;
  if (temp_path_.empty()) return Status::Ok();
  if (Status renamed = atomic_file_calls::Rename(temp_path_, target_path_, name_); !renamed.ok()) {
    return renamed;
  }
  temp_path_.clear();
  if (sync == Sync::kFile) return SyncDirectory(directory_);
  return Status::Ok();
}

void AtomicFile::Discard() {
  (void)file_.Close();
  if (temp_path_.empty()) return;
  atomic_file_calls::Remove(temp_path_);
  temp_path_.clear();
}

}  // namespace varnel::platform
