// SQLite's result codes as kinds of failure, and the wrappers' few steps.
#include "store/sqlite_database.h"

namespace varnel {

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

Status SqliteDatabase::Failure(std::string_view doing) const {
  return SqliteStatus(sqlite3_errcode(get()),
                      path_ + ": " + std::string(doing) + ": " + sqlite3_errmsg(get()));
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
