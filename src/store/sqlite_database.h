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

// An open database and the name its messages give it.
class SqliteDatabase {
 public:
  SqliteDatabase(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

  sqlite3* get() const { return db_.get(); }
  const std::string& path() const { return path_; }

  // The last call's failure, with what was being done.
  Status Failure(std::string_view doing) const;
  // Runs statements that return no rows.
  [[nodiscard]] Status Execute(std::string_view sql, std::string_view doing);
  [[nodiscard]] Status Prepare(std::string_view sql, Statement* statement);
  // Runs a prepared statement to its end, its rows passed over.
  [[nodiscard]] Status Run(sqlite3_stmt* statement, std::string_view doing);

 private:
  std::string path_;
  std::unique_ptr<sqlite3, CloseDatabase> db_;
};

// Binds a text the statement reads while it runs; NULL for none.
void BindText(sqlite3_stmt* statement, int index, std::string_view text);
void BindText(sqlite3_stmt* statement, int index, std::optional<std::string_view> text);

std::string_view ColumnText(sqlite3_stmt* statement, int index);

}  // namespace varnel

#endif  // VARNEL_STORE_SQLITE_DATABASE_H_
