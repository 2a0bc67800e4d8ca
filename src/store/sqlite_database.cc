// SQLite's result codes as kinds of failure, the wrappers' few steps, and
// the busy handler that waits for another connection's lock.
#include "store/sqlite_database.h"

#include <thread>
#include <utility>

namespace varnel {

// Turns the answers of the SQLite C interface into Status values and waits for locks that other
// connections hold. Execute, Prepare and Run pass a failed call to Failure, which reads the error
// from the connection, so no other SQLite call may come between. While a lock is held, SQLite
// calls OnBusy, which sleeps in steps and leaves its reason for giving up in wait_failure_ for
// Failure to take. BindText and ColumnText copy no text, so the memory behind it must last: a
// column's view ends at the next step or reset.
Status SqliteStatus(int result_code, std::string message) {
  switch (result_code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // The wait for another loader reached its limit.
      return Status::TimedOut(std::move(message));
    case SQLITE_FULL:
      return Status::NoSpace(std::move(message));
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Status::PermissionDenied(std::move(message));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Status::BadInput(std::move(message));
    case SQLITE_INTERRUPT:
      return Status::Stopped(std::move(message));
    default:
      return Status::IOError(std::move(message));
  }
}

SqliteDatabase::SqliteDatabase(std::string path, sqlite3* db, StoreWaits waits)
    : path_(std::move(path)), db_(db), waits_(std::move(waits)) {
  if (db != nullptr) sqlite3_busy_handler(db, OnBusy, this);
}

int SqliteDatabase::OnBusy(void* database, int count) {
  auto& self = *static_cast<SqliteDatabase*>(database);
  // A count of 0 is SQLite's first call for a lock, so the time limit starts afresh; later calls
  // go on with the same wait.
  if (count == 0 || !self.lock_wait_) {
    self.lock_wait_.emplace(self.waits_, "the lock on " + self.path_ + " held by another process",
                            self.waits_.lock_timeout_s);
  }
  if (Status status = self.lock_wait_->Check(); !status.ok()) {
    // Kept for Failure, since the 0 returned here makes the waiting call end with SQLITE_BUSY,
    // which does not tell a stop from the limit.
    self.wait_failure_ = std::move(status);
    self.lock_wait_.reset();
    return 0;
  }
  std::this_thread::sleep_for(self.lock_wait_->Left(kWaitStep));
  return 1;
}

Status SqliteDatabase::Failure(std::string_view doing) {
  // Taken out whatever the code is, so that the end of an old wait is not reported for a later
  // failure.
  std::optional<Status> wait_failure = std::exchange(wait_failure_, std::nullopt);
  const int code = sqlite3_errcode(get());
  if (wait_failure && (code == SQLITE_BUSY || code == SQLITE_LOCKED)) {
    return wait_failure->WithContext(path_ + ": " + std::string(doing));
  }
  return SqliteStatus(code, path_ + ": " + std::string(doing) + ": " + sqlite3_errmsg(get()));
}

Status SqliteDatabase::Execute(std::string_view sql, std::string_view doing) {
  const std::string text(sql);
  if (sqlite3_exec(get(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Failure(doing);
  }
  return Status::Ok();
}

Status SqliteDatabase::Prepare(std::string_view sql, Statement* statement) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return Failure("cannot prepare a statement");
  }
  statement->reset(raw);
  return Status::Ok();
}

Status SqliteDatabase::Run(sqlite3_stmt* statement, std::string_view doing) {
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  Status status = step == SQLITE_DONE ? Status::Ok() : Failure(doing);
  sqlite3_reset(statement);
  return status;
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_STATIC makes no copy: the text must stay in place until the statement has run. A view
  // whose data is null binds NULL, not an empty text.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindText(sqlite3_stmt* statement, int index, std::optional<std::string_view> text) {
  if (text) {
    BindText(statement, index, *text);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

std::string_view ColumnText(sqlite3_stmt* statement, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return text == nullptr ? std::string_view()
                         : std::string_view(text, sqlite3_column_bytes(statement, index));
}

}  // namespace varnel
