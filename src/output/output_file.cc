#include "output/output_file.h"

#include <algorithm>

namespace varnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, Mode mode, Status& status) {
  platform::File file;
  status = file.Open(
      path, mode == Mode::kCreate ? platform::File::Mode::kCreate : platform::File::Mode::kAppend);
  if (!status.ok()) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(file)));
}

std::unique_ptr<OutputFile> OutputFile::Borrow(std::FILE* stream, std::string name) {
  return std::unique_ptr<OutputFile>(
      new OutputFile(platform::File::Borrow(stream, std::move(name))));
}

OutputFile::OutputFile(platform::File file) : file_(std::move(file)), path_(file_.name()) {
  block_.resize(kBlockSize);
}

OutputFile::~OutputFile() { static_cast<void>(Close()); }

void OutputFile::WriteLine(std::string_view line) {
  // After a failed write nothing more is kept.
  if (!status_.ok()) return;
  if (used_ + line.size() > block_.size()) {
    Flush();
    if (line.size() > block_.size()) block_.resize(line.size());
  }
  std::copy(line.begin(), line.end(), block_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += line.size();
}

void OutputFile::WriteText(std::string_view text) {
  if (!status_.ok()) return;
  if (text.size() < block_.size() / 4) {
    WriteLine(text);
    return;
  }
  Flush();
  if (status_.ok()) status_ = file_.Write(text);
}

void OutputFile::Flush() {
  if (used_ == 0 || !status_.ok()) return;
  status_ = file_.Write(std::span(block_).first(used_));
  used_ = 0;
}

Status OutputFile::Close() {
  if (!file_.is_open()) return status_;
  Flush();
  Status closed = file_.Close();
  if (status_.ok()) status_ = std::move(closed);
  return status_;
}

}  // namespace varnel
