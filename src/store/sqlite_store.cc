#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/store_waits.h"

namespace varnel {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A failure of the kind SQLite's result code tells.
Status StatusOf(int result_code, std::string message) {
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

class SqliteStore final : public StoreBackend {
 public:
  SqliteStore(std::string path, Database db, StoreWaits waits)
      : path_(std::move(path)), db_(std::move(db)), waits_(std::move(waits)) {}
  ~SqliteStore() override { Rollback(); }

  // Creates the tables of a new database, or checks those of an old one.
  Status Prepare();

  RowFormat row_format() const override { return RowFormat::kFields; }
  std::string_view target_name() const override { return path_; }
  bool IsOwnFile(const std::string& path) const override {
    std::error_code error;
    for (const std::string& own : {path_, path_ + "-journal", path_ + "-wal"}) {
      if (std::filesystem::equivalent(path, own, error)) return true;
    }
    return false;
  }

  Status Begin(std::string_view file_name) override;
  Status FindImports(std::string_view file_name, std::uint64_t file_size,
                     std::vector<ImportRow>* imports) override;
  Status AddImport(ImportRow* import, bool* added) override;
  Status StartSection(std::string_view tag) override {
    section_tag_ = tag;
    return Status::Ok();
  }
  Status AddCall(std::uint64_t offset, std::string_view columns) override;
  Status Commit(std::uint64_t records) override;
  void Rollback() override;

 private:
  // A wait for the lock that a stop or the limit ended is the failure of
  // the call that waited.
  Status Failure(std::string_view doing) {
    std::optional<Status> wait_failure = std::move(wait_failure_);
    wait_failure_.reset();
    const int code = sqlite3_errcode(db_.get());
    if (wait_failure && (code == SQLITE_BUSY || code == SQLITE_LOCKED)) {
      return wait_failure->WithContext(path_ + ": " + std::string(doing));
    }
    return StatusOf(code, path_ + ": " + std::string(doing) + ": " + sqlite3_errmsg(db_.get()));
  }
  // SQLite's busy handler: waits in short steps while the lock is held by
  // another connection, telling of it after a second, until a stop or the
  // lock timeout.
  static int OnBusy(void* store, int count);
  Status Execute(const char* sql, std::string_view doing);
  Status PrepareStatement(std::string_view sql, Statement* statement);
  Status CheckShape(const TableShape& table);
  Status SchemaVersion(int* version);

  std::string path_;
  Database db_;
  StoreWaits waits_;
  std::optional<StoreWait> lock_wait_;  // the current wait for the lock
  std::optional<Status> wait_failure_;  // how the last wait ended, when it gave up
  Statement insert_call_;
  bool in_transaction_ = false;
  std::int64_t import_id_ = 0;
  std::string source_file_;
  std::string section_tag_;
};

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

// "'imports', 'calls'": the names of varnel's tables as SQL texts.
std::string TableNameTexts() {
  std::string texts;
  for (const TableShape& table : kTables) {
    if (!texts.empty()) texts += ", ";
    texts += '\'';
    texts += table.name;
    texts += '\'';
  }
  return texts;
}

// "?1, ?2, ... ?count".
std::string Parameters(std::size_t count) {
  std::string list;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) list += ", ";
    list += '?' + std::to_string(i);
  }
  return list;
}

int SqliteStore::OnBusy(void* store, int count) {
  auto& self = *static_cast<SqliteStore*>(store);
  if (count == 0 || !self.lock_wait_) {
    self.lock_wait_.emplace(self.waits_, "the lock on " + self.path_ + " held by another process",
                            self.waits_.lock_timeout_s);
  }
  if (Status status = self.lock_wait_->Check(); !status.ok()) {
    self.wait_failure_ = std::move(status);
    self.lock_wait_.reset();
    return 0;
  }
  std::this_thread::sleep_for(self.lock_wait_->Left(kWaitStep));
  return 1;
}

Status SqliteStore::Execute(const char* sql, std::string_view doing) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Failure(doing);
  return Status::Ok();
}

Status SqliteStore::PrepareStatement(std::string_view sql, Statement* statement) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return Failure("cannot prepare a statement");
  }
  statement->reset(raw);
  return Status::Ok();
}

Status SqliteStore::SchemaVersion(int* version) {
  Statement statement;
  if (Status status = PrepareStatement("PRAGMA user_version", &statement); !status.ok()) {
    return status;
  }
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return Failure("cannot read the schema version");
  *version = sqlite3_column_int(statement.get(), 0);
  return Status::Ok();
}

Status SqliteStore::CheckShape(const TableShape& table) {
  Statement statement;
  const std::string sql = "PRAGMA table_info(" + std::string(table.name) + ")";
  if (Status status = PrepareStatement(sql, &statement); !status.ok()) return status;
  const std::span<const ColumnShape> columns = table.columns;
  std::size_t column = 0;
  bool same = true;
  while (same && sqlite3_step(statement.get()) == SQLITE_ROW) {
    same = column < columns.size() && ColumnText(statement.get(), 1) == columns[column].name &&
           ColumnText(statement.get(), 2) == kSqliteDialect.TypeName(columns[column].type);
    ++column;
  }
  if (!same || column != columns.size()) {
    return Status::Refused(path_ + ": table " + std::string(table.name) +
                           " has another shape than varnel's; the database is left as it is");
  }
  return Status::Ok();
}

Status SqliteStore::Prepare() {
  // Another loader may be creating the tables or loading right now: even the
  // first read waits for it.
  sqlite3_busy_handler(db_.get(), OnBusy, this);
  // The first read tells a file that is no database at all.
  int version = 0;
  if (Status status = SchemaVersion(&version); !status.ok()) {
    if (sqlite3_errcode(db_.get()) == SQLITE_NOTADB) {
      return Status::Refused(path_ + ": not an SQLite database");
    }
    return status;
  }
  // The indexes take a load's rows in no order of theirs: with the default
  // cache of 2 MB their pages go to and from the disk again and again. The
  // cache is a fixed size, so the memory stays flat however big the file.
  if (Status status = Execute("PRAGMA cache_size = -65536", "cannot size the page cache");
      !status.ok()) {
    return status;
  }
  if (version == 0) {
    // Two loaders may create it at once: the one that waits sees the other's.
    if (Status status = Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
      return status;
    }
    in_transaction_ = true;
    if (Status status = SchemaVersion(&version); !status.ok()) return status;
    if (version == 0) {
      Statement tables;
      if (Status status = PrepareStatement(
              "SELECT name FROM sqlite_master WHERE name IN (" + TableNameTexts() + ")", &tables);
          !status.ok()) {
        return status;
      }
      if (sqlite3_step(tables.get()) == SQLITE_ROW) {
        return Status::Refused(path_ + ": holds a table " +
                               std::string(ColumnText(tables.get(), 0)) +
                               " that varnel did not make; the database is left as it is");
      }
      const std::string create = SqliteCreateSchema();
      if (Status status = Execute(create.c_str(), "cannot create the tables"); !status.ok()) {
        return status;
      }
      version = kSchemaVersion;
    }
    if (Status status = Execute("COMMIT", "cannot create the tables"); !status.ok()) return status;
    in_transaction_ = false;
  }
  if (version != kSchemaVersion) {
    return Status::Refused(path_ + ": schema version " + std::to_string(version) +
                           ", where varnel knows version " + std::to_string(kSchemaVersion) +
                           "; the database is left as it is");
  }
  for (const TableShape& table : kTables) {
    if (Status status = CheckShape(table); !status.ok()) return status;
  }
  const std::string insert = "INSERT INTO calls (" + ColumnList(kCallsTable) + ") VALUES (" +
                             Parameters(kCallsTable.columns.size()) + ")";
  return PrepareStatement(insert, &insert_call_);
}

Status SqliteStore::Begin(std::string_view) {
  // One writer at a time: the transaction takes the database's write lock at
  // once, before the imports are read.
  if (Status status = Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  return Status::Ok();
}

Status SqliteStore::FindImports(std::string_view file_name, std::uint64_t file_size,
                                std::vector<ImportRow>* imports) {
  Statement statement;
  if (Status status = PrepareStatement(
          "SELECT import_id, file_name, file_size, content_sha256, options FROM imports "
          "WHERE file_name = ?1 OR file_size = ?2",
          &statement);
      !status.ok()) {
    return status;
  }
  BindText(statement.get(), 1, file_name);
  sqlite3_bind_int64(statement.get(), 2, static_cast<sqlite3_int64>(file_size));
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    ImportRow row;
    row.import_id = sqlite3_column_int64(statement.get(), 0);
    row.file_name = ColumnText(statement.get(), 1);
    row.file_size = static_cast<std::uint64_t>(sqlite3_column_int64(statement.get(), 2));
    row.content_sha256 = ColumnText(statement.get(), 3);
    row.options = ColumnText(statement.get(), 4);
    imports->push_back(std::move(row));
  }
  if (step != SQLITE_DONE) return Failure("cannot read the imports");
  return Status::Ok();
}

Status SqliteStore::AddImport(ImportRow* import, bool* added) {
  Statement statement;
  if (Status status =
          PrepareStatement("INSERT INTO imports (file_name, file_size, content_sha256, options) "
                           "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING",
                           &statement);
      !status.ok()) {
    return status;
  }
  BindText(statement.get(), 1, std::string_view(import->file_name));
  sqlite3_bind_int64(statement.get(), 2, static_cast<sqlite3_int64>(import->file_size));
  BindText(statement.get(), 3, std::string_view(import->content_sha256));
  BindText(statement.get(), 4, std::string_view(import->options));
  if (sqlite3_step(statement.get()) != SQLITE_DONE) return Failure("cannot add the import");
  *added = sqlite3_changes(db_.get()) == 1;
  import->import_id = sqlite3_last_insert_rowid(db_.get());
  import_id_ = import->import_id;
  source_file_ = import->file_name;
  return Status::Ok();
}

Status SqliteStore::AddCall(std::uint64_t offset, std::string_view columns) {
  const CallFields fields = ReadCallFields(columns);
  sqlite3_stmt* insert = insert_call_.get();
  sqlite3_bind_int64(insert, 1, import_id_);
  BindText(insert, 2, std::string_view(source_file_));
  sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(offset));
  BindText(insert, 4, std::string_view(section_tag_));
  BindText(insert, 5, fields.call_date);
  BindText(insert, 6, fields.call_time);
  BindText(insert, 7, fields.call_start);
  BindText(insert, 8, fields.calling_number);
  BindText(insert, 9, fields.called_number);
  sqlite3_bind_int64(insert, 10, fields.duration_s);
  sqlite3_bind_int64(insert, 11, fields.units);
  BindText(insert, 12, fields.og_group);
  BindText(insert, 13, fields.ic_group);
  const int step = sqlite3_step(insert);
  sqlite3_reset(insert);
  if (step != SQLITE_DONE) return Failure("cannot add a call");
  return Status::Ok();
}

Status SqliteStore::Commit(std::uint64_t records) {
  Statement statement;
  if (Status status =
          PrepareStatement("UPDATE imports SET records = ?1 WHERE import_id = ?2", &statement);
      !status.ok()) {
    return status;
  }
  sqlite3_bind_int64(statement.get(), 1, static_cast<sqlite3_int64>(records));
  sqlite3_bind_int64(statement.get(), 2, import_id_);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) return Failure("cannot count the import");
  if (Status status = Execute("COMMIT", "cannot commit"); !status.ok()) return status;
  in_transaction_ = false;
  return Status::Ok();
}

void SqliteStore::Rollback() {
  if (!in_transaction_) return;
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

}  // namespace

Status OpenSqliteStore(const std::string& path, const StoreWaits& waits,
                       std::unique_ptr<StoreBackend>* store) {
  const std::filesystem::path file(path);
  std::error_code error;
  if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), error)) {
    return Status::NotFound(path + ": no such directory: " + file.parent_path().string());
  }
  if (std::filesystem::is_directory(file, error))
    return Status::BadInput(path + ": is a directory");
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    return StatusOf(opened, path + ": cannot open the database: " +
                                (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened)));
  }
  sqlite3_extended_result_codes(db.get(), 0);
  auto sqlite = std::make_unique<SqliteStore>(path, std::move(db), waits);
  if (Status status = sqlite->Prepare(); !status.ok()) return status;
  *store = std::move(sqlite);
  return Status::Ok();
}

}  // namespace varnel
