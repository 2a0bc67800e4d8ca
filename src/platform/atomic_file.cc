// AtomicFile's own logic, the same on every system: the temporary file
// beside the target, and the way back to writing in place. The calls it
// makes are each system's own (atomic_file_calls.h).
#include "platform/atomic_file.h"

#include <charconv>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/atomic_file_calls.h"
#include "platform/paths.h"

namespace varnel::platform {
namespace {

constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kTemporaryMark = ".varnel-";
constexpr std::size_t kRandomLetters = 6;

// ".NAME.varnel-PID-XXXXXX": the writer's process id tells a later run
// whether the file was left behind by a process that has gone.
std::string TemporaryName(const std::string& name) {
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string text = "." + name;
  text += kTemporaryMark;
  text += std::to_string(atomic_file_calls::ProcessId());
  text += '-';
  for (std::size_t i = 0; i < kRandomLetters; ++i) text += kLetters[pick(random)];
  return text;
}

// The process id in a name that TemporaryName made; none for any other
// name.
std::optional<unsigned long> WriterOf(std::string_view entry) {
  const std::size_t mark = entry.rfind(kTemporaryMark);
  if (!entry.starts_with('.') || mark == std::string_view::npos || mark < 2) return std::nullopt;
  const std::string_view rest = entry.substr(mark + kTemporaryMark.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || rest.size() - dash - 1 != kRandomLetters ||
      rest.substr(dash + 1).find_first_not_of(kLetters) != std::string_view::npos) {
    return std::nullopt;
  }
  unsigned long id = 0;
  const std::string_view digits = rest.substr(0, dash);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return id;
}

// A run that was killed leaves its temporary files behind, which may be as
// large as its outputs: they go once their writer has. Those of a writer
// still at work, this one among them, stay.
void RemoveLeftTemporaryFiles(const std::string& directory) {
  for (const std::string& entry : atomic_file_calls::EntryNames(directory)) {
    const std::optional<unsigned long> writer = WriterOf(entry);
    if (writer && !atomic_file_calls::ProcessRuns(*writer)) {
      atomic_file_calls::Remove(JoinPath(directory, entry));
    }
  }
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
  in_place_ = std::exchange(other.in_place_, InPlace::kNo);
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
  RemoveLeftTemporaryFiles(parts.directory);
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
  const std::string reason = std::generic_category().message(created.error_number());
  // Written in place, the old content would be gone before the new one is
  // whole: only a file with nothing to lose is.
  if (target.is_open() && target.Length().value_or(0) > 0) {
    return Status::Refused(name_ + ": cannot create a temporary file in " + parts.directory + " (" +
                           reason + "); the old file is left as it was");
  }
  if (!target.is_open()) {
    if (Status made = target.Open(resolved, File::Mode::kCreateNew, name_); !made.ok()) {
      return made;
    }
    in_place_ = InPlace::kNew;
  } else {
    in_place_ = InPlace::kEmpty;
  }
  warning_ = name_ + ": cannot create a temporary file beside it (" + reason +
             "), so it is written in place";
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
  if (temp_path_.empty()) {
    in_place_ = InPlace::kNo;
    return Status::Ok();
  }
  if (Status renamed = atomic_file_calls::Rename(temp_path_, target_path_, name_); !renamed.ok()) {
    return renamed;
  }
  temp_path_.clear();
  if (sync == Sync::kFile) return SyncDirectory(directory_);
  return Status::Ok();
}

void AtomicFile::Discard() {
  (void)file_.Close();
  // A file written in place goes back to what it was: not there, or empty.
  if (in_place_ == InPlace::kNew) atomic_file_calls::Remove(target_path_);
  if (in_place_ == InPlace::kEmpty) (void)File().Open(target_path_, File::Mode::kCreate);
  in_place_ = InPlace::kNo;
  if (temp_path_.empty()) return;
  atomic_file_calls::Remove(temp_path_);
  temp_path_.clear();
}

}  // namespace varnel::platform
