// The ClickHouse backend of the store, opened from a clickhouse:// URI.
#ifndef VARNEL_STORE_CLICKHOUSE_STORE_H_
#define VARNEL_STORE_CLICKHOUSE_STORE_H_

#include <memory>
#include <string>

#include "platform/status.h"
#include "store/store_backend.h"
#include "store/store_waits.h"

namespace varnel {

// Reaches the ClickHouse server that a clickhouse:// URI names over its HTTP
// interface for `*store`, and creates the tables when they are missing; a
// database whose calls and imports are Distributed tables is loaded through
// them when calls is sharded by the call key's columns alone, and refused
// otherwise, as are tables of another shape. Messages name the server
// without the URI's password. Each request waits for its connection, and
// ends at a stop, as `waits` say. Opened for a read, a database without
// varnel's tables is refused, and none are made.
[[nodiscard]] Status OpenClickHouseStore(const std::string& uri, const StoreWaits& waits,
                                         std::unique_ptr<StoreBackend>* store,
                                         StoreUse use = StoreUse::kLoad);

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_STORE_H_
