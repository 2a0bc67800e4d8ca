// File, an open file behind one interface on every system; each failure is a
// Status that names the file and the system's reason.
#ifndef VARNEL_PLATFORM_FILE_H_
#define VARNEL_PLATFORM_FILE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnel::platform {

// What a file is, as the system tells it of an open file. A pipe (a FIFO or
// a socket too) has no length: its bytes come until the writer closes it.
enum class FileKind { kRegular, kDirectory, kPipe, kOther };

// One open file of the system: owned and closed when the object goes, or a
// standard stream borrowed and left open. Bytes pass unchanged on every
// platform. Every failure names the file and the system's reason, and is of
// the kind the reason tells (IsNotFound(), IsAlreadyExists() ...).
class File {
 public:
  enum class Mode {
    kRead,
    kCreate,     // creates the file or empties it
    kAppend,     // creates the file or adds at its end
    kCreateNew,  // creates a file that must not exist yet
    kUpdate,     // an existing file, for writing from its start, not emptied
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A standard stream, such as standard output, named `name` in messages.
  // What the stream holds buffered is written first; the stream stays open.
  static File Borrow(std::FILE* stream, std::string name);

  // Messages name the file `name`, or its path when `name` is empty. A FIFO
  // opens once its other end is open too; a stop signal (StopSignal) ends
  // that wait within a tenth of a second, as a failure of the Stopped kind.
  [[nodiscard]] Status Open(const std::string& path, Mode mode, std::string_view name = {});
  // Writes all of `bytes`, or fails.
  [[nodiscard]] Status Write(std::span<const char> bytes);
  // Fills `into` as far as the file allows; `*count` tells how far. A read
  // that a signal interrupts ends early with the system's reason. `stop`,
  // given for a pipe, is asked while the read waits for the writer, every
  // tenth of a second, and true ends it as a signal would: a stop asked for
  // just before the read began is not lost in a wait that may never end.
  [[nodiscard]] Status Read(std::span<std::uint8_t> into, std::size_t* count,
                            const std::function<bool()>& stop = {});
  // Brings what was written onto the disk.
  [[nodiscard]] Status Sync();
  [[nodiscard]] Status Truncate();
  // Closes an owned file; a borrowed stream is only let go.
  [[nodiscard]] Status Close();

  bool is_open() const { return handle_ >= 0; }
  const std::string& name() const { return name_; }
  FileKind Kind() const;
  // The length of a regular file; none for anything else.
  std::optional<std::uint64_t> Length() const;
  // The system's handle, for the platform's own calls.
  int handle() const { return handle_; }

 private:
  Status Fail(int error_number) const;

  int handle_ = -1;
  bool owned_ = false;
  std::string name_;
};

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_FILE_H_
