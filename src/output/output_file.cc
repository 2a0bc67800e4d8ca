#include "output/output_file.h"

#include <cerrno>

#include "output/platform.h"

namespace varnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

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
  buffer_.reserve(kBlockSize);
  // The file's own buffering would only copy each block once more.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

OutputFile::~OutputFile() { Close(); }

void OutputFile::WriteLine(std::string_view line) {
  if (!status_.ok()) return;
  if (buffer_.size() + line.size() > kBlockSize) Flush();
  buffer_.insert(buffer_.end(), line.begin(), line.end());
}

void OutputFile::Flush() {
  if (buffer_.empty() || !status_.ok()) return;
  errno = 0;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    status_ = ErrnoStatus(path_, errno != 0 ? errno : EIO);
  }
  buffer_.clear();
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
