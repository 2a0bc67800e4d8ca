// What an SQLite target must be before SQLite is let near it.
#ifndef VARNEL_STORE_SQLITE_FILE_H_
#define VARNEL_STORE_SQLITE_FILE_H_

#include <string>

#include "platform/status.h"

namespace varnel {

// Ok when `path` may be opened as an SQLite database: a file that begins as
// one does, or a missing or empty file in a directory that is there, which
// becomes a new database. Anything else is refused without being opened, so
// that a pipe does not hold the run in its opening and a file of other bytes,
// however short, is not written over.
[[nodiscard]] Status CheckSqliteFile(const std::string& path);

}  // namespace varnel

#endif  // VARNEL_STORE_SQLITE_FILE_H_
