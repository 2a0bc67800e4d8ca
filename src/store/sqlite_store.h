// The SQLite backend of the store, opened from a database file's path.
#ifndef VARNEL_STORE_SQLITE_STORE_H_
#define VARNEL_STORE_SQLITE_STORE_H_

#include <memory>
#include <string>

#include "platform/status.h"
#include "store/store_backend.h"
#include "store/store_waits.h"

namespace varnel {

// Opens the SQLite database at `path` for `*store`, creating the file and
// its tables when they are missing, and bringing a version-1 database to
// this version, which `note` tells of; a file that is no SQLite database,
// or whose tables have another shape, is refused and left as it was. A lock
// held by another connection is waited for as `waits` say. Opened for a
// read, the file and its tables must be there, and the index of the calls
// by their load is made when missing and the file may be written.
[[nodiscard]] Status OpenSqliteStore(const std::string& path, const StoreWaits& waits,
                                     std::unique_ptr<StoreBackend>* store,
                                     const StoreNote& note = {}, StoreUse use = StoreUse::kLoad);

}  // namespace varnel

#endif  // VARNEL_STORE_SQLITE_STORE_H_
