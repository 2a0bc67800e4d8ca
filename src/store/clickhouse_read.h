// Reading a ClickHouse store back: its imports, and its calls streamed as
// FORMAT TabSeparated from calls FINAL in the order of a read, over several
// requests at once.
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

// The calls of `read`, as StoreBackend::ReadCalls hands them: SELECTs from
// calls FINAL at once, each over ranges of exchange and day and ordered by
// the server, their answers merged row by row as they come, so that memory
// here does not grow with the rows.
[[nodiscard]] Status ReadClickHouseCalls(ClickHouseSession& session, const CallRead& read,
                                         const StoredCallSink& take);

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_READ_H_
