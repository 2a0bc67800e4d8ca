#ifndef VARNEL_OUTPUT_OUTPUT_FILE_H_
#define VARNEL_OUTPUT_OUTPUT_FILE_H_

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/line_format.h"
#include "platform/file.h"
#include "platform/status.h"

namespace varnel {

// An output text file written in large blocks. A failed write is kept in
// status() and ends all further writing; Close() reports it, or a failure of
// the final write and close.
class OutputFile final : public LineSink {
 public:
  enum class Mode { kCreate, kAppend };

  // Creates or empties the file (kCreate), or opens it for adding at its end.
  static std::unique_ptr<OutputFile> Open(const std::string& path, Mode mode, Status& status);
  // Writes to an open stream, such as standard output, that stays open. The
  // stream is put in binary mode, as the files are.
  static std::unique_ptr<OutputFile> Borrow(std::FILE* stream, std::string name);
  ~OutputFile() override;

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void WriteLine(std::string_view line) override;
  // Many lines at once; a large text is written as it stands, without a copy.
  void WriteText(std::string_view text);
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  const std::string& path() const { return path_; }

  // Writes what is buffered and closes the file; the first failure on the way
  // is the result.
  Status Close();

 private:
  explicit OutputFile(platform::File file);
  void Flush();

  platform::File file_;
  std::string path_;
  std::vector<char> block_;  // grown only for a line longer than a block
  std::size_t used_ = 0;     // characters of block_ waiting to be written
  Status status_;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_OUTPUT_FILE_H_
