// Opening, setting aside and delivering a run's output files; every section
// file reaches the disk before the first one replaces its old file.
#include "output/output_destinations.h"

#include <cstdio>

#include "platform/paths.h"

namespace varnel {

std::string OutputDestinations::SectionPath(std::string_view output_dir, std::string_view tag) {
  std::string name = "tgcbr";
  name += tag;
  name += ".txt";
  return platform::JoinPath(output_dir, name);
}

Status OutputDestinations::OpenRunOutput() {
  if (settings_.per_section) return Status::Ok();
  if (settings_.output_to_stdout) {
    single_ = OutputFile::Borrow(stdout, "standard output");
  } else {
    if (Status status = OutputFile::Open(settings_.output_path, &single_); !status.ok()) {
      return status;
    }
    if (!single_->warning().empty() && settings_.warn) settings_.warn(single_->warning());
  }
  current_ = single_.get();
  return Status::Ok();
}

Status OutputDestinations::OpenSectionOutput(std::string_view tag) {
  if (!settings_.per_section) return Status::Ok();
  std::string path = SectionPath(settings_.output_dir, tag);
  // A section of the same day as the last goes on in the open file: a file
  // of many short sections of one day is not closed and opened again at
  // every one of them.
  if (current_ != nullptr && current_->path() == path) return current_->status();
  if (Status aside = SetCurrentAside(); !aside.ok()) return aside;
  if (auto seen = sections_.find(path); seen != sections_.end()) {
    current_ = seen->second.get();
    return current_->Resume();
  }
  if (settings_.guard != nullptr) {
    if (Status claimed = settings_.guard->Claim(path, path); !claimed.ok()) return claimed;
  }
  std::unique_ptr<OutputFile> file;
  if (Status status = OutputFile::Open(path, &file); !status.ok()) return status;
  if (!file->warning().empty() && settings_.warn) settings_.warn(file->warning());
  current_ = file.get();
  sections_.emplace(std::move(path), std::move(file));
  return Status::Ok();
}

Status OutputDestinations::CloseFileOutput() {
  if (!settings_.per_section) return Status::Ok();
  return SetCurrentAside();
}

Status OutputDestinations::SetCurrentAside() {
  if (current_ == nullptr) return Status::Ok();
  OutputFile* file = std::exchange(current_, nullptr);
  return file->Suspend();
}

Status OutputDestinations::PrepareRunOutput(const std::function<bool()>& stop_requested) {
  current_ = nullptr;
  prepared_ = true;
  Status prepared = single_ != nullptr ? single_->Finish(platform::AtomicFile::Sync::kFile)
                                       : PrepareSections(stop_requested);
  if (!prepared.ok()) Discard();
  return prepared;
}

Status OutputDestinations::CloseRunOutput() {
  if (!prepared_) {
    if (Status prepared = PrepareRunOutput({}); !prepared.ok()) return prepared;
  }
  if (single_ != nullptr) {
    const Status committed = single_->Commit();
    single_.reset();
    return committed;
  }
  const Status delivered = DeliverSections();
  if (!delivered.ok()) Discard();
  sections_.clear();
  return delivered;
}

// Every section file's bytes reach the disk before the first one replaces
// its old file, so that a crash cannot leave a delivered file half-written,
// and a failure or a stop on the way leaves every old file as it was.
Status OutputDestinations::PrepareSections(const std::function<bool()>& stop_requested) {
  const auto stop = [&] {
    return stop_requested && stop_requested() ? Status::Stopped("the run was stopped")
                                              : Status::Ok();
  };
  for (const auto& [path, file] : sections_) {
    if (Status stopped = stop(); !stopped.ok()) return stopped;
    if (Status aside = file->Suspend(); !aside.ok()) return aside;
    // A file written directly, such as a device, has no directory to sync.
    if (!file->directory().empty()) directories_.insert(file->directory());
  }
  bool synced = true;
  for (const std::string& directory : directories_) {
    synced = synced && platform::SyncFileSystem(directory).ok();
  }
  const auto sync = synced ? platform::AtomicFile::Sync::kNone : platform::AtomicFile::Sync::kFile;
  for (const auto& [path, file] : sections_) {
    if (Status stopped = stop(); !stopped.ok()) return stopped;
    if (Status finished = file->Finish(sync); !finished.ok()) return finished;
  }
  return stop();
}

Status OutputDestinations::DeliverSections() {
  for (const auto& [path, file] : sections_) {
    if (Status committed = file->Commit(platform::AtomicFile::Sync::kNone); !committed.ok()) {
      return committed;
    }
  }
  for (const std::string& directory : directories_) {
    if (Status dir_synced = platform::SyncDirectory(directory); !dir_synced.ok()) return dir_synced;
  }
  return Status::Ok();
}

void OutputDestinations::Discard() {
  current_ = nullptr;
  if (single_ != nullptr) single_->Discard();
  for (const auto& [path, file] : sections_) file->Discard();
}

}  // namespace varnel
