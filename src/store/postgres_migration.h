// Brings a PostgreSQL database of schema version 1 to this version.
#ifndef VARNEL_STORE_POSTGRES_MIGRATION_H_
#define VARNEL_STORE_POSTGRES_MIGRATION_H_

#include "platform/status.h"
#include "store/postgres_session.h"
#include "store/version1_rows.h"

namespace varnel {

// Inside the open transaction, whose rollback leaves version 1 as it was:
// gives imports its new columns and key, rebuilds calls in this version's
// shape with every call's key and keeps, of the calls with the same key, the
// one of the first import. The session holds version 1's tables, their
// shape checked.
[[nodiscard]] Status MigratePostgresVersion1(PostgresSession& session, MigrationCounts* counts);

}  // namespace varnel

#endif  // VARNEL_STORE_POSTGRES_MIGRATION_H_
