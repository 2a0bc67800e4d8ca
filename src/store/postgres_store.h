// The PostgreSQL backend of the store, opened from a postgresql:// URI.
#ifndef VARNEL_STORE_POSTGRES_STORE_H_
#define VARNEL_STORE_POSTGRES_STORE_H_

#include <memory>
#include <string>

#include "platform/status.h"
#include "store/store_backend.h"
#include "store/store_waits.h"

namespace varnel {

// Connects to the PostgreSQL server a postgresql:// URI names (an empty one
// takes libpq's defaults from the PG* environment) for `*store`, and creates
// the tables when they are missing, or brings version-1 tables to this
// version, which `note` tells of; tables of another shape are refused, never
// altered. Messages name the server without the URI's password. The
// connection and the locks of other sessions are waited for as `waits` say.
// Opened for a read, a database without varnel's tables is refused.
[[nodiscard]] Status OpenPostgresStore(const std::string& uri, const StoreWaits& waits,
                                       std::unique_ptr<StoreBackend>* store,
                                       const StoreNote& note = {}, StoreUse use = StoreUse::kLoad);

}  // namespace varnel

#endif  // VARNEL_STORE_POSTGRES_STORE_H_
