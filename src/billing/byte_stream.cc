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
  // The length comes from the open file, not from its name: on Windows a
  // std::filesystem path reads a name's bytes in another code page than
  // fopen does. A directory opens for reading on some systems; asking for
  // its length turns it into a plain error.
  const std::optional<std::uint64_t> size = platform::FileLength(file);
  if (!size) {
    status = ErrnoStatus(path, errno);
    std::fclose(file);
    return nullptr;
  }
  status = Status::Ok();
  return std::unique_ptr<FileStream>(new FileStream(file, path, *size));
}

FileStream::~FileStream() { std::fclose(file_); }

std::size_t FileStream::Read(std::span<std::uint8_t> into) {
  if (!status_.ok()) return 0;
  errno = 0;
  const std::size_t count = std::fread(into.data(), 1, into.size(), file_);
  if (count < into.size() && std::ferror(file_)) {
    status_ = ErrnoStatus(path_, errno != 0 ? errno : EIO);
  }
  return count;
}

}  // namespace varnel
