// Reading a PostgreSQL store back: its imports, and its calls streamed
// through COPY ... TO STDOUT in the order of a read.
#ifndef VARNEL_STORE_POSTGRES_READ_H_
#define VARNEL_STORE_POSTGRES_READ_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "store/import_plan.h"
#include "store/postgres_session.h"
#include "store/store_backend.h"

namespace varnel {

// Every imports row, by import_id.
[[nodiscard]] Status ReadPostgresImports(PostgresSession& session, std::vector<ImportRow>* imports);

// The calls of `read`, as StoreBackend::ReadCalls hands them: one COPY for
// the whole read, the server ordering it, so that memory here does not grow
// with the rows.
[[nodiscard]] Status ReadPostgresCalls(PostgresSession& session, const CallRead& read,
                                       const StoredCallSink& take);

}  // namespace varnel

#endif  // VARNEL_STORE_POSTGRES_READ_H_
