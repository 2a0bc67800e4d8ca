// Reading a ClickHouse store back: its imports, and its calls streamed as
// FORMAT TabSeparated from calls FINAL in the order of a read.
#ifndef VARNEL_STORE_CLICKHOUSE_READ_H_
#define VARNEL_STORE_CLICKHOUSE_READ_H_

#include <vector>

#include "platform/status.h"
#include "store/clickhouse_session.h"
#include "store/import_plan.h"
#include "store/store_backend.h"

namespace varnel {

// Every imports row, each once (FINAL), in the order of the loads: an id is
// a digest, and the version of a row falls with the time of its load.
[[nodiscard]] Status ReadClickHouseImports(ClickHouseSession& session,
                                           std::vector<ImportRow>* imports);

// The calls of `read`, as StoreBackend::ReadCalls hands them: one SELECT
// from calls FINAL that the server orders, its answer taken apart row by row
// as it comes, so that memory here does not grow with the rows.
[[nodiscard]] Status ReadClickHouseCalls(ClickHouseSession& session, const CallRead& read,
                                         const StoredCallSink& take);

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_READ_H_
