// FileStream's opening and reads: the kinds of file it reads, and the failure
// of a regular file that became shorter while it was read.
#include "billing/byte_stream.h"

#include <algorithm>

namespace varnel {

Status FileStream::Open(const std::string& path, std::unique_ptr<FileStream>* stream) {
  platform::File file;
  if (Status opened = file.Open(path, platform::File::Mode::kRead); !opened.ok()) return opened;
  return Adopt(std::move(file), stream);
}

Status FileStream::OpenStandardInput(std::unique_ptr<FileStream>* stream) {
  return Adopt(platform::File::Borrow(stdin, "standard input"), stream);
}

// The length comes from the open file, not from its name: on Windows a
// std::filesystem path reads a name's bytes in another code page than the
// file's own opening does. A directory opens for reading on some systems;
// asking what it is turns it into a plain error.
Status FileStream::Adopt(platform::File file, std::unique_ptr<FileStream>* stream) {
  const platform::FileKind kind = file.Kind();
  if (kind != platform::FileKind::kRegular && kind != platform::FileKind::kPipe) {
    return Status::BadInput(file.name() + ": not a regular file");
  }
  const std::optional<std::uint64_t> size = file.Length();
  stream->reset(new FileStream(std::move(file), size));
  return Status::Ok();
}

std::size_t FileStream::Read(std::span<std::uint8_t> into) {
  if (!status_.ok()) return 0;
  std::size_t count = 0;
  status_ = file_.Read(into, &count, stop_);
  read_ += count;
  // The length was taken at the opening: a file cut meanwhile, say by a
  // copy that started again, has lost records the run would have shown.
  if (status_.ok() && count < into.size() && size_ && read_ < *size_) {
    status_ = Status::IOError(file_.name() + ": became shorter while it was read (" +
                              std::to_string(read_) + " of " + std::to_string(*size_) + " bytes)");
  }
  return count;
}

}  // namespace varnel
