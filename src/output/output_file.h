// OutputFile, one output text file, written in large blocks and delivered whole
// or not at all.
#ifndef VARNEL_OUTPUT_OUTPUT_FILE_H_
#define VARNEL_OUTPUT_OUTPUT_FILE_H_

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "output/line_format.h"
#include "platform/atomic_file.h"
#include "platform/status.h"

namespace varnel {

// An output text file written in large blocks, and delivered whole by Commit
// or not at all (see platform::AtomicFile). A failed write is kept in
// status() and ends all further writing; Commit reports it, or a failure of
// the final write and delivery. A file that is neither committed nor
// discarded is discarded when the object goes.
class OutputFile final : public LineSink {
 public:
  // Readies the file at `path` for `*file`; an old file there stays as it is
  // until Commit.
  [[nodiscard]] static Status Open(const std::string& path, std::unique_ptr<OutputFile>* file);
  // Writes to an open stream, such as standard output, that stays open. The
  // stream passes bytes unchanged, as the files do.
  static std::unique_ptr<OutputFile> Borrow(std::FILE* stream, std::string name);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void WriteLine(std::string_view line) override;
  // Many lines at once; a large text is written as it stands, without a copy.
  void WriteText(std::string_view text);
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  const std::string& path() const { return path_; }
  // Why the file is written in place rather than delivered whole; empty
  // when it is not.
  const std::string& warning() const { return file_.warning(); }
  const std::string& directory() const { return file_.directory(); }

  // Writes what is buffered and closes the file without delivering it; the
  // block's memory is let go until Resume.
  [[nodiscard]] Status Suspend();
  [[nodiscard]] Status Resume();
  // Writes what is buffered and ends the writing; see AtomicFile::Finish.
  [[nodiscard]] Status Finish(platform::AtomicFile::Sync sync);
  // Writes what is buffered and delivers the file; the first failure on the
  // way is the result.
  [[nodiscard]] Status Commit(platform::AtomicFile::Sync sync = platform::AtomicFile::Sync::kFile);
  // Leaves an old file at the path as it was.
  void Discard();

 private:
  explicit OutputFile(platform::AtomicFile file);
  void Flush();
  // Keeps the first failure.
  void Record(Status status);
  // Replaces the block, whose memory is left uncleared: a run that hands
  // over only large texts never touches it.
  void NewBlock(std::size_t size);

  platform::AtomicFile file_;
  std::string path_;

  std::unique_ptr<char[]> block_;  // grown only for a line longer than a block
  std::size_t block_size_ = 0;
  std::size_t used_ = 0;  // characters of block_ waiting to be written
  Status status_;
};

// Writes a file whole from the pieces that `fill` hands to its writer, and
// brings it onto the disk under its temporary name for `*file`, whose Commit
// delivers it. "-" is standard output, written as it comes.
template <typename Fill>
Status WriteWholeFile(const std::string& path, Fill&& fill, std::unique_ptr<OutputFile>* file) {
  std::unique_ptr<OutputFile> written;
  if (path == "-") {
    written = OutputFile::Borrow(stdout, "standard output");
  } else if (Status status = OutputFile::Open(path, &written); !status.ok()) {
    return status;
  }
  fill([&](std::string_view text) { written->WriteText(text); });
  if (Status status = written->Finish(platform::AtomicFile::Sync::kFile); !status.ok()) {
    return status;
  }
  *file = std::move(written);
  return Status::Ok();
}

}  // namespace varnel

#endif  // VARNEL_OUTPUT_OUTPUT_FILE_H_
