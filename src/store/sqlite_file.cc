// The checks of an SQLite target made on the file system alone: its
// directory, what the file is, and the first bytes of a file that is there.
#include "store/sqlite_file.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "platform/file.h"

namespace varnel {
namespace {

// Every SQLite database file begins with these 16 bytes, the last a NUL.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

Status CheckHeader(const std::string& path) {
  platform::File file;
  if (Status opened = file.Open(path, platform::File::Mode::kRead); !opened.ok()) return opened;
  std::array<std::uint8_t, kSqliteHeader.size()> head{};
  std::size_t got = 0;
  if (Status read = file.Read(head, &got); !read.ok()) return read;
  // An empty file is a database not yet begun.
  if (got == 0) return Status::Ok();
  if (got < head.size() || !std::equal(head.begin(), head.end(), kSqliteHeader.begin())) {
    return Status::Refused(path + ": not an SQLite database");
  }
  return Status::Ok();
}

}  // namespace

Status CheckSqliteFile(const std::string& path) {
  const std::filesystem::path file(path);
  std::error_code error;
  if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), error)) {
    return Status::NotFound(path + ": no such directory: " + file.parent_path().string());
  }
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  switch (status.type()) {
    case std::filesystem::file_type::not_found:
      return Status::Ok();
    case std::filesystem::file_type::regular:
      return CheckHeader(path);
    case std::filesystem::file_type::directory:
      return Status::BadInput(path + ": is a directory");
    default:
      // A pipe, a device or a socket: SQLite's opening of a pipe would wait
      // for a writer for good.
      return Status::BadInput(path + ": not a regular file");
  }
}

}  // namespace varnel
