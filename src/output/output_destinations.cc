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
    current_ = OutputFile::Borrow(stdout, "standard output");
    return Status::Ok();
  }
  Status status;
  current_ = OutputFile::Open(settings_.output_path, OutputFile::Mode::kCreate, status);
  return status;
}

Status OutputDestinations::OpenSectionOutput(std::string_view tag) {
  if (!settings_.per_section) return Status::Ok();
  if (Status closed = CloseCurrent(); !closed.ok()) return closed;
  std::string path = SectionPath(settings_.output_dir, tag);
  if (settings_.guard != nullptr) {
    if (Status claimed = settings_.guard->Claim(path, path); !claimed.ok()) return claimed;
  }
  const bool seen = !opened_.insert(path).second;
  Status status;
  current_ =
      OutputFile::Open(path, seen ? OutputFile::Mode::kAppend : OutputFile::Mode::kCreate, status);
  return status;
}

Status OutputDestinations::CloseFileOutput() {
  if (!settings_.per_section) return Status::Ok();
  return CloseCurrent();
}

Status OutputDestinations::CloseRunOutput() { return CloseCurrent(); }

Status OutputDestinations::CloseCurrent() {
  if (current_ == nullptr) return Status::Ok();
  Status status = current_->Close();
  current_.reset();
  return status;
}

}  // namespace varnel
