// ByteStream, a source of bytes read from its start to its end, and FileStream,
// the one that an input file, a pipe or standard input gives.
#ifndef VARNEL_BILLING_BYTE_STREAM_H_
#define VARNEL_BILLING_BYTE_STREAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace varnel {

// A source of bytes read from its start to its end.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Fills `into` as far as the stream allows and returns the count of bytes
  // filled. Fewer than asked for need not be the end: a pipe may give only
  // what its writer has written so far. None means the end of the stream, or
  // a failure that status() then tells.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
  virtual Status status() const = 0;
};

// An input file opened for reading: a regular file, or a pipe read to its
// end. A regular file found shorter at its end than it was at its opening is
// a failure that names it.
class FileStream final : public ByteStream {
 public:
  // Opens the file for `*stream`; its length is taken now. Anything but a
  // regular file or a pipe fails as "not a regular file".
  [[nodiscard]] static Status Open(const std::string& path, std::unique_ptr<FileStream>* stream);
  // Standard input, in binary mode, named "standard input" in messages; it
  // stays open when the stream goes.
  [[nodiscard]] static Status OpenStandardInput(std::unique_ptr<FileStream>* stream);

  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // None for a pipe.
  std::optional<std::uint64_t> size() const { return size_; }
  std::uint64_t bytes_read() const { return read_; }
  // Asked while a read waits on a pipe; true ends the read as a failure. A
  // regular file's reads do not wait, and ask nothing.
  void SetStopCheck(std::function<bool()> stop) {
    if (!size_) stop_ = std::move(stop);
  }
  std::size_t Read(std::span<std::uint8_t> into) override;
  Status status() const override { return status_; }

 private:
  FileStream(platform::File file, std::optional<std::uint64_t> size)
      : file_(std::move(file)), size_(size) {}

  static Status Adopt(platform::File file, std::unique_ptr<FileStream>* stream);

  platform::File file_;
  std::optional<std::uint64_t> size_;
  std::uint64_t read_ = 0;
  std::function<bool()> stop_;
  Status status_;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_BYTE_STREAM_H_
