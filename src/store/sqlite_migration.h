// Brings an SQLite database of schema version 1 to this version.
#ifndef VARNEL_STORE_SQLITE_MIGRATION_H_
#define VARNEL_STORE_SQLITE_MIGRATION_H_

#include "platform/status.h"
#include "store/sqlite_database.h"
#include "store/version1_rows.h"

namespace varnel {

// Inside the open transaction, whose rollback leaves version 1 as it was:
// rebuilds imports and calls in this version's shape, gives every call its
// key and keeps, of the calls with the same key, the one of the first
// import. `db` holds version 1's tables, their shape checked.
[[nodiscard]] Status MigrateSqliteVersion1(SqliteDatabase& db, MigrationCounts* counts);

}  // namespace varnel

#endif  // VARNEL_STORE_SQLITE_MIGRATION_H_
