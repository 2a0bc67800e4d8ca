#ifndef VARNEL_BILLING_BYTE_STREAM_H_
#define VARNEL_BILLING_BYTE_STREAM_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnel {

// A source of bytes read from its start to its end.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Fills `into` as far as the stream allows and returns the count of bytes
  // filled; fewer than asked for means the end of the stream, or a failure
  // that status() then tells.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
  virtual Status status() const = 0;
};

// An input file opened for reading: a regular file, or a pipe read to its
// end.
class FileStream final : public ByteStream {
 public:
  // The file's length is taken when it is opened. Anything but a regular
  // file or a pipe fails as "not a regular file".
  static std::unique_ptr<FileStream> Open(const std::string& path, Status& status);
  // Standard input, in binary mode, named "standard input" in messages; it
  // stays open when the stream goes.
  static std::unique_ptr<FileStream> OpenStandardInput(Status& status);
  ~FileStream() override;

  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // None for a pipe.
  std::optional<std::uint64_t> size() const { return size_; }
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::size_t Read(std::span<std::uint8_t> into) override;
  Status status() const override { return status_; }

 private:
  FileStream(std::FILE* file, bool owned, std::string path, std::optional<std::uint64_t> size)
      : file_(file), owned_(owned), path_(std::move(path)), size_(size) {}

  static std::unique_ptr<FileStream> Adopt(std::FILE* file, bool owned, std::string path,
                                           Status& status);

  std::FILE* file_;
  bool owned_;
  std::string path_;
  std::optional<std::uint64_t> size_;
  std::uint64_t bytes_read_ = 0;
  Status status_;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_BYTE_STREAM_H_
