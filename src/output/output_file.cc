#include "output/output_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/streams.h"

namespace varnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

Status WriteBlock(std::FILE* file, std::span<const char> block, const std::string& path) {
  errno = 0;
  if (std::fwrite(block.data(), 1, block.size(), file) == block.size()) return Status::Ok();
  return ErrnoStatus(path, errno != 0 ? errno : EIO);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, Mode mode, Status& status) {
  // Binary mode: the lines carry their own CR LF on every platform.
  std::FILE* file = std::fopen(path.c_str(), mode == Mode::kCreate ? "wb" : "ab");
  if (file == nullptr) {
    status = ErrnoStatus(path, errno);
    return nullptr;
  }
  status = Status::Ok();
  return std::unique_ptr<OutputFile>(new OutputFile(file, path, true));
}

std::unique_ptr<OutputFile> OutputFile::Borrow(std::FILE* stream, std::string name) {
  platform::UseBinaryMode(stream);
  return std::unique_ptr<OutputFile>(new OutputFile(stream, std::move(name), false));
}

OutputFile::OutputFile(std::FILE* file, std::string path, bool owned)
    : file_(file), path_(std::move(path)), owned_(owned) {
  block_.resize(kBlockSize);
  // The file's own buffering would only copy each block once more.
  std::setvbuf(file_, nullptr, _IONBF, 0);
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
  if (status_.ok()) status_ = WriteBlock(file_, text, path_);
}

void OutputFile::Flush() {
  if (used_ == 0 || !status_.ok()) return;
  status_ = WriteBlock(file_, std::span(block_).first(used_), path_);
  used_ = 0;
}

Status OutputFile::Close() {
  if (file_ == nullptr) return status_;
  Flush();
  errno = 0;
  const bool closed = owned_ ? std::fclose(file_) == 0 : std::fflush(file_) == 0;
  if (!closed && status_.ok()) status_ = ErrnoStatus(path_, errno != 0 ? errno : EIO);
  file_ = nullptr;
  return status_;
}

}  // namespace varnel
