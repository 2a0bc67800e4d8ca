#include "billing/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/streams.h"

namespace varnel {

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, Status& status) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    status = ErrnoStatus(path, errno);
    return nullptr;
  }
  return Adopt(file, true, path, status);
}

std::unique_ptr<FileStream> FileStream::OpenStandardInput(Status& status) {
  platform::UseBinaryMode(stdin);
  return Adopt(stdin, false, "standard input", status);
}

// The length comes from the open file, not from its name: on Windows a
// std::filesystem path reads a name's bytes in another code page than fopen
// does. A directory opens for reading on some systems; asking what it is
// turns it into a plain error.
std::unique_ptr<FileStream> FileStream::Adopt(std::FILE* file, bool owned, std::string path,
                                              Status& status) {
  const std::optional<platform::InputShape> shape = platform::DescribeInput(file);
  if (!shape || shape->kind == platform::InputKind::kOther) {
    status = shape ? Status::Error(path + ": not a regular file") : ErrnoStatus(path, errno);
    if (owned) std::fclose(file);
    return nullptr;
  }
  std::optional<std::uint64_t> size;
  if (shape->kind == platform::InputKind::kRegularFile) size = shape->length;
  status = Status::Ok();
  return std::unique_ptr<FileStream>(new FileStream(file, owned, std::move(path), size));
}

FileStream::~FileStream() {
  if (owned_) std::fclose(file_);
}

std::size_t FileStream::Read(std::span<std::uint8_t> into) {
  if (!status_.ok()) return 0;
  errno = 0;
  const std::size_t count = std::fread(into.data(), 1, into.size(), file_);
  if (count < into.size() && std::ferror(file_)) {
    status_ = ErrnoStatus(path_, errno != 0 ? errno : EIO);
  }
  bytes_read_ += count;
  return count;
}

}  // namespace varnel
