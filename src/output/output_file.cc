// OutputFile's block of waiting lines and its steps through AtomicFile, with
// the first failure kept.
#include "output/output_file.h"

#include <algorithm>

namespace varnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

Status OutputFile::Open(const std::string& path, std::unique_ptr<OutputFile>* file) {
  platform::AtomicFile opened;
  if (Status status = opened.Open(path); !status.ok()) return status;
  file->reset(new OutputFile(std::move(opened)));
  return Status::Ok();
}

std::unique_ptr<OutputFile> OutputFile::Borrow(std::FILE* stream, std::string name) {
  return std::unique_ptr<OutputFile>(
      new OutputFile(platform::AtomicFile::Borrow(stream, std::move(name))));
}

// path_ takes the name from file_, not from the parameter, which has already been moved from; this
// relies on file_ being declared before path_.
OutputFile::OutputFile(platform::AtomicFile file) : file_(std::move(file)), path_(file_.name()) {
  NewBlock(kBlockSize);
}

void OutputFile::NewBlock(std::size_t size) {
  block_ = std::make_unique_for_overwrite<char[]>(size);
  block_size_ = size;
}

void OutputFile::WriteLine(std::string_view line) {
  // After a failed write nothing more is kept.
  if (!status_.ok()) return;
  // With 1,048,000 characters waiting, a line of 600 would pass 1,048,576, so the block is written
  // first and the line starts a new one. Flush sets used_ to 0 even when its write fails, so the
  // copy below stays inside the block, and NewBlock never drops waiting characters.
  if (used_ + line.size() > block_size_) {
    Flush();
    if (line.size() > block_size_) NewBlock(line.size());
  }
  std::copy(line.begin(), line.end(), block_.get() + used_);
  used_ += line.size();
}

void OutputFile::WriteText(std::string_view text) {
  if (!status_.ok()) return;
  // With a block of 1,048,576, a text of 262,143 characters is copied and one of 262,144 goes
  // straight to the file.
  if (text.size() < block_size_ / 4) {
    WriteLine(text);
    return;
  }
  // Earlier lines must reach the file before this text to keep the order; the status is asked
  // again because this write may fail.
  Flush();
  if (status_.ok()) status_ = file_.Write(text);
}

void OutputFile::Flush() {
  if (used_ == 0 || !status_.ok()) return;
  status_ = file_.Write(std::span<const char>(block_.get(), used_));
  used_ = 0;
}

void OutputFile::Record(Status status) {
  if (status_.ok()) status_ = std::move(status);
}

Status OutputFile::Suspend() {
  Flush();
  if (status_.ok()) Record(file_.Suspend());
  block_.reset();
  block_size_ = 0;
  return status_;
}

Status OutputFile::Resume() {
  if (status_.ok()) Record(file_.Resume());
  NewBlock(kBlockSize);
  return status_;
}

Status OutputFile::Finish(platform::AtomicFile::Sync sync) {
  Flush();
  if (status_.ok()) Record(file_.Finish(sync));
  block_.reset();
  block_size_ = 0;
  return status_;
}

Status OutputFile::Commit(platform::AtomicFile::Sync sync) {
  Flush();
  // After an earlier Finish nothing is waiting and the file is already closed, so only the
  // delivery remains.
  if (status_.ok()) Record(file_.Commit(sync));
  if (!status_.ok()) file_.Discard();
  return status_;
}

void OutputFile::Discard() { file_.Discard(); }

}  // namespace varnel
