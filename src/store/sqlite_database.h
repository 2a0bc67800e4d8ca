// The SQLite C interface behind small owning wrappers, shared by the store's
// loads and its migration of old databases.
#ifndef VARNEL_STORE_SQLITE_DATABASE_H_
#define VARNEL_STORE_SQLITE_DATABASE_H_

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/store_waits.h"

namespace varnel {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A failure of the kind SQLite's result code tells.
Status SqliteStatus(int result_code, std::string message);

// An open database and the name its messages give it. A lock that another
// connection holds is waited for as `waits` say, in short steps that look
// at the stop, with a line after a second.
class SqliteDatabase {
 public:
  SqliteDatabase(std::string path, sqlite3* db, StoreWaits waits = {});
  SqliteDatabase(const SqliteDatabase&) = delete;  // SQLite's busy handler holds its address
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  sqlite3* get() const { return db_.get(); }
  const std::string& path() const { return path_; }

  // The last call's failure, with what was being done; a wait for a lock
  // that a stop or the limit ended is the failure of the call that waited.
  Status Failure(std::string_view doing);
  // Runs statements that return no rows.
  [[nodiscard]] Status Execute(std::string_view sql, std::string_view doing);
  [[nodiscard]] Status Prepare(std::string_view sql, Statement* statement);
  // Runs a prepared statement to its end, its rows passed over.
  [[nodiscard]] Status Run(sqlite3_stmt* statement, std::string_view doing);

 private:
  // SQLite's busy handler: true (1) to try again after a short sleep.
  static int OnBusy(void* database, int count);

  std::string path_;
  std::unique_ptr<sqlite3, CloseDatabase> db_;
  StoreWaits waits_;
  std::optional<StoreWait> lock_wait_;  // the wait for the lock under way
  std::optional<Status> wait_failure_;  // how the last wait ended, when it gave up
};

// Binds a text the statement reads while it runs; NULL for none.
void BindText(sqlite3_stmt* statement, int index, std::string_view text);
void BindText(sqlite3_stmt* statement, int index, std::optional<std::string_view> text);

std::string_view ColumnText(sqlite3_stmt* statement, int index);

}  // namespace varnel

#endif  // VARNEL_STORE_SQLITE_DATABASE_H_
