// A check of the collectors' rows that both backends must pass: saved,
// replaced and kept as a collector's rounds, errors and restarts ask.
#ifndef VARNEL_TESTS_STORE_COLLECTOR_ROWS_H_
#define VARNEL_TESTS_STORE_COLLECTOR_ROWS_H_

#include <string_view>

#include "store/store_backend.h"
#include "store/test_database.h"

namespace varnel::testing {

// How a dialect writes a timestamp column as UTC text, and asks whether it
// is the database's now; "{}" stands for the column.
struct MomentSql {
  std::string_view utc_text;
  std::string_view is_now;
};

// Saves the rows of two collectors through `store`, the first one after a
// load, after an error and after a restart, and checks what `db` holds
// after each.
void ExpectCollectorRowsSaved(StoreBackend& store, TestDatabase& db, const MomentSql& moments);

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_STORE_COLLECTOR_ROWS_H_
