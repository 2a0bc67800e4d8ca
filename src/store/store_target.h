// The store's target: an SQLite file, a PostgreSQL or a ClickHouse URI, shown
// without its password and opened as its backend.
#ifndef VARNEL_STORE_STORE_TARGET_H_
#define VARNEL_STORE_STORE_TARGET_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/store_backend.h"
#include "store/store_waits.h"

namespace varnel {

// A postgresql:// or postgres:// URI names a PostgreSQL server; anything
// else is the path of an SQLite file.
bool IsPostgresTarget(std::string_view target);

// A clickhouse:// URI names a ClickHouse server.
bool IsClickHouseTarget(std::string_view target);

// Whether the target names a server rather than a file.
bool IsServerTarget(std::string_view target);

// The target as it may be shown: a URI without its password.
std::string TargetForDisplay(std::string_view target);

// Opens the database the target names for `*store`, ready to load or to be
// read as `use` says, waiting for the server and for other loaders' locks as
// `waits` say; `note` tells of a database brought from an older schema
// version to this one.
[[nodiscard]] Status OpenStore(const std::string& target, const StoreWaits& waits,
                               std::unique_ptr<StoreBackend>* store, const StoreNote& note = {},
                               StoreUse use = StoreUse::kLoad);

}  // namespace varnel

#endif  // VARNEL_STORE_STORE_TARGET_H_
