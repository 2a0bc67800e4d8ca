// The SQLite backend: the schema created or checked, each file's load in one
// transaction, and its calls added through one prepared INSERT.
#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "store/collector_row.h"
#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/sqlite_database.h"
#include "store/sqlite_file.h"
#include "store/sqlite_migration.h"
#include "store/version1_rows.h"

namespace varnel {
namespace {

class SqliteStore final : public StoreBackend {
 public:
  SqliteStore(std::string path, sqlite3* db, const StoreWaits& waits)
      : db_(std::move(path), db, waits) {}
  ~SqliteStore() override { Rollback(); }

  // Creates the tables of a new database, brings those of a version-1
  // database to this version, or checks those of an old one.
  Status Prepare(const StoreNote& note);

  RowFormat row_format() const override { return RowFormat::kFields; }
  std::string_view target_name() const override { return db_.path(); }
  bool IsOwnFile(const std::string& path) const override {
    std::error_code error;
    const std::string& own = db_.path();
    for (const std::string& file : {own, own + "-journal", own + "-wal"}) {
      if (std::filesystem::equivalent(path, file, error)) return true;
    }
    return false;
  }

  Status Begin(std::string_view file_name_escaped) override;
  Status FindImports(const ImportRow& file, std::vector<ImportRow>* imports) override;
  Status AddImport(ImportRow* import, bool* added) override;
  Status StartSection(std::string_view tag) override {
    section_tag_ = tag;
    return Status::Ok();
  }
  Status AddCall(std::uint64_t offset, std::string_view call_key,
                 std::string_view columns) override;
  Status Commit(std::uint64_t* added) override;
  void Rollback() override;
  Status SaveCollector(const CollectorRow& row) override;
  Status ReadDailyUnits(std::string_view exchange, std::span<const std::string> numbers,
                        std::string_view first_date, std::string_view end_date,
                        const DailyUnitsSink& add) override;
  Status SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) override;

 private:
  // One finding into the flags table, by the statements SaveFlags prepared.
  Status SaveFlag(const FlagRow& flag, sqlite3_stmt* find, sqlite3_stmt* insert,
                  sqlite3_stmt* update, bool* added);
  // Makes the tables that a database of this version may lack.
  Status MakeMissingTables();
  Status CheckShape(const TableShape& table, int version);
  Status SchemaVersion(int* version);
  Status Upgrade(int* version, std::optional<MigrationCounts>* migrated);

  SqliteDatabase db_;
  Statement insert_call_;
  bool in_transaction_ = false;
  std::int64_t import_id_ = 0;
  std::string exchange_;
  std::string source_file_;
  std::string section_tag_;
  std::uint64_t added_ = 0;
};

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

Status SqliteStore::SchemaVersion(int* version) {
  Statement statement;
  if (Status status = db_.Prepare("PRAGMA user_version", &statement); !status.ok()) {
    return status;
  }
  if (sqlite3_step(statement.get()) != SQLITE_ROW) {
    return db_.Failure("cannot read the schema version");
  }
  *version = sqlite3_column_int(statement.get(), 0);
  return Status::Ok();
}

Status SqliteStore::CheckShape(const TableShape& table, int version) {
  Statement statement;
  const std::string sql = "PRAGMA table_info(" + std::string(table.name) + ")";
  if (Status status = db_.Prepare(sql, &statement); !status.ok()) return status;
  std::size_t column = 0;
  bool same = true;
  const auto next = [&] {
    while (column < table.columns.size() && table.columns[column].since > version) ++column;
  };
  next();
  while (same && sqlite3_step(statement.get()) == SQLITE_ROW) {
    same = column < table.columns.size() &&
           ColumnText(statement.get(), 1) == table.columns[column].name &&
           ColumnText(statement.get(), 2) == kSqliteDialect.TypeName(table.columns[column].type);
    ++column;
    next();
  }
  if (!same || column != table.columns.size()) {
    return Status::Refused(db_.path() + ": table " + std::string(table.name) +
                           " has another shape than varnel's; the database is left as it is");
  }
  return Status::Ok();
}

// Inside the write lock, where the version read is the one that stays: two
// loaders may find the same old database at once, and the one that waits
// sees the other's tables.
Status SqliteStore::Upgrade(int* version, std::optional<MigrationCounts>* migrated) {
  if (Status status = db_.Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  if (Status status = SchemaVersion(version); !status.ok()) return status;
  if (*version == 0) {
    Statement tables;
    if (Status status = db_.Prepare(
            "SELECT name FROM sqlite_master WHERE name IN (" + TableNameTexts() + ")", &tables);
        !status.ok()) {
      return status;
    }
    if (sqlite3_step(tables.get()) == SQLITE_ROW) {
      return Status::Refused(db_.path() + ": holds a table " +
                             std::string(ColumnText(tables.get(), 0)) +
                             " that varnel did not make; the database is left as it is");
    }
    if (Status status = db_.Execute(SqliteCreateSchema(), "cannot create the tables");
        !status.ok()) {
      return status;
    }
    *version = kSchemaVersion;
  } else if (*version == 1) {
    for (const TableShape& table : {kImportsTable, kCallsTable}) {
      if (Status status = CheckShape(table, 1); !status.ok()) return status;
    }
    MigrationCounts counts;
    if (Status status = MigrateSqliteVersion1(db_, &counts); !status.ok()) return status;
    *migrated = counts;
    *version = kSchemaVersion;
  }
  if (*version != kSchemaVersion) return Status::Ok();
  if (Status status = db_.Execute("COMMIT", "cannot create the tables"); !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

Status SqliteStore::Prepare(const StoreNote& note) {
  // Another loader may be creating the tables or loading right now: even the
  // first read waits for it, as the database's waits say.
  // The first read tells a file that is no database at all.
  int version = 0;
  if (Status status = SchemaVersion(&version); !status.ok()) {
    if (sqlite3_errcode(db_.get()) == SQLITE_NOTADB) {
      return Status::Refused(db_.path() + ": not an SQLite database");
    }
    return status;
  }
  // The indexes take a load's rows in no order of theirs: with the default
  // cache of 2 MB their pages go to and from the disk again and again. The
  // cache is a fixed size, so the memory stays flat however big the file.
  if (Status status = db_.Execute("PRAGMA cache_size = -65536", "cannot size the page cache");
      !status.ok()) {
    return status;
  }
  std::optional<MigrationCounts> migrated;
  if (version == 0 || version == 1) {
    if (Status status = Upgrade(&version, &migrated); !status.ok()) return status;
  }
  if (version != kSchemaVersion) {
    return Status::Refused(db_.path() + ": schema version " + std::to_string(version) +
                           ", where varnel knows version " + std::to_string(kSchemaVersion) +
                           "; the database is left as it is");
  }
  if (Status status = MakeMissingTables(); !status.ok()) return status;
  for (const TableShape& table : kTables) {
    if (Status status = CheckShape(table, kSchemaVersion); !status.ok()) return status;
  }
  if (migrated && note) note(MigrationLine(db_.path(), *migrated));
  const std::string insert = "INSERT INTO calls (" + ColumnList(kCallsTable) + ") VALUES (" +
                             Parameters(kCallsTable.columns.size()) + ") ON CONFLICT DO NOTHING";
  return db_.Prepare(insert, &insert_call_);
}

Status SqliteStore::MakeMissingTables() {
  for (const TableShape& table : kTables) {
    if (!table.made_when_missing) continue;
    Statement found;
    if (Status status = db_.Prepare("SELECT 1 FROM sqlite_master WHERE name = ?1", &found);
        !status.ok()) {
      return status;
    }
    BindText(found.get(), 1, table.name);
    const int step = sqlite3_step(found.get());
    if (step == SQLITE_ROW) continue;
    if (step != SQLITE_DONE) return db_.Failure("cannot read the tables");
    // Another loader may make it first, between the look and the write.
    if (Status status =
            db_.Execute(CreateTable(kSqliteDialect, table, true), "cannot create the tables");
        !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

Status SqliteStore::Begin(std::string_view) {
  // One writer at a time: the transaction takes the database's write lock at
  // once, before the imports are read.
  if (Status status = db_.Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  return Status::Ok();
}

Status SqliteStore::FindImports(const ImportRow& file, std::vector<ImportRow>* imports) {
  Statement statement;
  if (Status status = db_.Prepare(
          "SELECT import_id, file_name, file_name_escaped, file_size, content_sha256, options, "
          "exchange, name_tag FROM imports WHERE file_name = ?1 OR file_size = ?2",
          &statement);
      !status.ok()) {
    return status;
  }
  BindText(statement.get(), 1, std::string_view(file.file_name));
  sqlite3_bind_int64(statement.get(), 2, static_cast<sqlite3_int64>(file.file_size));
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = statement.get();
    ImportRow import;
    import.import_id = sqlite3_column_int64(row, 0);
    import.file_name = ColumnText(row, 1);
    import.file_name_escaped = ColumnText(row, 2);
    import.file_size = static_cast<std::uint64_t>(sqlite3_column_int64(row, 3));
    import.content_sha256 = ColumnText(row, 4);
    import.options = ColumnText(row, 5);
    import.exchange = ColumnText(row, 6);
    import.name_tag = ColumnText(row, 7);
    imports->push_back(std::move(import));
  }
  if (step != SQLITE_DONE) return db_.Failure("cannot read the imports");
  return Status::Ok();
}

Status SqliteStore::AddImport(ImportRow* import, bool* added) {
  Statement statement;
  if (Status status = db_.Prepare(
          "INSERT INTO imports (file_name, file_name_escaped, file_size, content_sha256, "
          "options, exchange, name_tag) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
          "ON CONFLICT DO NOTHING",
          &statement);
      !status.ok()) {
    return status;
  }
  sqlite3_stmt* insert = statement.get();
  BindText(insert, 1, std::string_view(import->file_name));
  BindText(insert, 2, std::string_view(import->file_name_escaped));
  sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(import->file_size));
  BindText(insert, 4, std::string_view(import->content_sha256));
  BindText(insert, 5, std::string_view(import->options));
  BindText(insert, 6, std::string_view(import->exchange));
  BindText(insert, 7, std::string_view(import->name_tag));
  if (Status status = db_.Run(insert, "cannot add the import"); !status.ok()) return status;
  *added = sqlite3_changes(db_.get()) == 1;
  import->import_id = sqlite3_last_insert_rowid(db_.get());
  import_id_ = import->import_id;
  exchange_ = import->exchange;
  source_file_ = import->file_name;
  added_ = 0;
  return Status::Ok();
}

Status SqliteStore::AddCall(std::uint64_t offset, std::string_view call_key,
                            std::string_view columns) {
  const CallFields fields = ReadCallFields(columns);
  sqlite3_stmt* insert = insert_call_.get();
  sqlite3_bind_int64(insert, 1, import_id_);
  BindText(insert, 2, std::string_view(exchange_));
  BindText(insert, 3, std::string_view(source_file_));
  sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(offset));
  BindText(insert, 5, std::string_view(section_tag_));
  BindText(insert, 6, fields.call_date);
  BindText(insert, 7, fields.call_time);
  BindText(insert, 8, fields.call_start);
  BindText(insert, 9, fields.calling_number);
  BindText(insert, 10, fields.called_number);
  sqlite3_bind_int64(insert, 11, fields.duration_s);
  sqlite3_bind_int64(insert, 12, fields.units);
  BindText(insert, 13, fields.og_group);
  BindText(insert, 14, fields.ic_group);
  BindText(insert, 15, call_key);
  if (Status status = db_.Run(insert, "cannot add a call"); !status.ok()) return status;
  added_ += static_cast<std::uint64_t>(sqlite3_changes(db_.get()));
  return Status::Ok();
}

Status SqliteStore::Commit(std::uint64_t* added) {
  Statement statement;
  if (Status status =
          db_.Prepare("UPDATE imports SET records = ?1 WHERE import_id = ?2", &statement);
      !status.ok()) {
    return status;
  }
  sqlite3_bind_int64(statement.get(), 1, static_cast<sqlite3_int64>(added_));
  sqlite3_bind_int64(statement.get(), 2, import_id_);
  if (Status status = db_.Run(statement.get(), "cannot count the import"); !status.ok()) {
    return status;
  }
  if (Status status = db_.Execute("COMMIT", "cannot commit"); !status.ok()) return status;
  in_transaction_ = false;
  *added = added_;
  return Status::Ok();
}

void SqliteStore::Rollback() {
  if (!in_transaction_) return;
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

Status SqliteStore::SaveCollector(const CollectorRow& row) {
  Statement statement;
  if (Status status = db_.Prepare(SaveCollectorSql(kSqliteDialect), &statement); !status.ok()) {
    return status;
  }
  const std::string started_at = UtcText(row.started_at);
  const std::string last_error_at = row.last_error.empty() ? "" : UtcText(row.last_error_at);
  sqlite3_stmt* save = statement.get();
  BindText(save, 1, std::string_view(row.name));
  BindText(save, 2, std::string_view(row.host));
  BindText(save, 3, std::string_view(row.folder));
  BindText(save, 4, std::string_view(row.exchange));
  BindText(save, 5, std::string_view(started_at));
  sqlite3_bind_int64(save, 6, static_cast<sqlite3_int64>(row.files_loaded));
  sqlite3_bind_int64(save, 7, static_cast<sqlite3_int64>(row.records_loaded));
  BindText(save, 8, std::string_view(row.last_error));
  BindText(save, 9, std::string_view(last_error_at));
  return db_.Run(save, "cannot save the collector's row");
}

Status SqliteStore::ReadDailyUnits(std::string_view exchange, std::span<const std::string> numbers,
                                   std::string_view first_date, std::string_view end_date,
                                   const DailyUnitsSink& add) {
  // A start is stored as "YYYY-MM-DD HH:MM:SS": its first ten characters are
  // its day, and it sorts as its time does.
  Statement statement;
  if (Status status = db_.Prepare(
          "SELECT substr(call_start, 1, 10), sum(units) FROM calls WHERE calling_number = ?1 "
          "AND exchange = ?4 AND call_start >= ?2 AND call_start < ?3 GROUP BY 1",
          &statement);
      !status.ok()) {
    return status;
  }
  sqlite3_stmt* select = statement.get();
  BindText(select, 2, first_date);
  BindText(select, 3, end_date);
  BindText(select, 4, exchange);
  for (std::size_t number = 0; number < numbers.size(); ++number) {
    BindText(select, 1, std::string_view(numbers[number]));
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
      add(number, ColumnText(select, 0),
          static_cast<std::uint64_t>(sqlite3_column_int64(select, 1)));
    }
    sqlite3_reset(select);
    if (step != SQLITE_DONE) return db_.Failure("cannot read the calls of the days before");
  }
  return Status::Ok();
}

Status SqliteStore::SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) {
  added->assign(flags.size(), false);
  if (Status status = db_.Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  Statement find;
  Statement insert;
  Statement update;
  Status status = db_.Prepare(
      "SELECT rowid, first_call, calls, units, duration_s FROM flags WHERE rule = ?1 AND "
      "calling_number = ?2 AND first_call >= ?3 AND first_call < ?4 ORDER BY first_call "
      "LIMIT 1",
      &find);
  if (status.ok()) {
    status = db_.Prepare("INSERT INTO flags (" + ColumnList(kFlagsTable) + ") VALUES (" +
                             Parameters(kFlagsTable.columns.size()) + ")",
                         &insert);
  }
  if (status.ok()) {
    // A first call that moves onto another row's is left where it was.
    status = db_.Prepare(
        "UPDATE flags SET import_id = ?1, first_call = ?2, last_call = ?3, calls = ?4, "
        "duration_s = ?5, units = ?6, detail = ?7 WHERE rowid = ?8 AND NOT EXISTS (SELECT 1 "
        "FROM flags AS other WHERE other.rule = ?9 AND other.calling_number = ?10 AND "
        "other.first_call = ?2 AND other.rowid <> ?8)",
        &update);
  }
  for (std::size_t i = 0; status.ok() && i < flags.size(); ++i) {
    bool was_added = false;
    status = SaveFlag(flags[i], find.get(), insert.get(), update.get(), &was_added);
    (*added)[i] = was_added;
  }
  if (status.ok()) status = db_.Execute("COMMIT", "cannot commit the flags");
  if (!status.ok()) {
    Rollback();
    added->assign(flags.size(), false);
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

Status SqliteStore::SaveFlag(const FlagRow& flag, sqlite3_stmt* find, sqlite3_stmt* insert,
                             sqlite3_stmt* update, bool* added) {
  BindText(find, 1, std::string_view(flag.rule));
  BindText(find, 2, std::string_view(flag.calling_number));
  BindText(find, 3, std::string_view(flag.period_start));
  BindText(find, 4, std::string_view(flag.period_end));
  const int found = sqlite3_step(find);
  if (found != SQLITE_ROW && found != SQLITE_DONE) {
    sqlite3_reset(find);
    return db_.Failure("cannot read the flags");
  }
  if (found == SQLITE_ROW) {
    const sqlite3_int64 row = sqlite3_column_int64(find, 0);
    const bool grown = HasGrown(flag, static_cast<std::uint64_t>(sqlite3_column_int64(find, 2)),
                                static_cast<std::uint64_t>(sqlite3_column_int64(find, 3)),
                                static_cast<std::uint64_t>(sqlite3_column_int64(find, 4)));
    sqlite3_reset(find);
    if (!grown) return Status::Ok();
    sqlite3_bind_int64(update, 1, flag.import_id);
    BindText(update, 2, std::string_view(flag.first_call));
    BindText(update, 3, std::string_view(flag.last_call));
    sqlite3_bind_int64(update, 4, static_cast<sqlite3_int64>(flag.calls));
    sqlite3_bind_int64(update, 5, static_cast<sqlite3_int64>(flag.duration_s));
    sqlite3_bind_int64(update, 6, static_cast<sqlite3_int64>(flag.units));
    BindText(update, 7, std::string_view(flag.detail));
    sqlite3_bind_int64(update, 8, row);
    BindText(update, 9, std::string_view(flag.rule));
    BindText(update, 10, std::string_view(flag.calling_number));
    const int step = sqlite3_step(update);
    sqlite3_reset(update);
    if (step != SQLITE_DONE) return db_.Failure("cannot update a flag");
    return Status::Ok();
  }
  sqlite3_reset(find);
  sqlite3_bind_int64(insert, 1, flag.import_id);
  BindText(insert, 2, std::string_view(flag.rule));
  BindText(insert, 3, std::string_view(flag.calling_number));
  BindText(insert, 4, std::string_view(flag.first_call));
  BindText(insert, 5, std::string_view(flag.last_call));
  sqlite3_bind_int64(insert, 6, static_cast<sqlite3_int64>(flag.calls));
  sqlite3_bind_int64(insert, 7, static_cast<sqlite3_int64>(flag.duration_s));
  sqlite3_bind_int64(insert, 8, static_cast<sqlite3_int64>(flag.units));
  BindText(insert, 9, std::string_view(flag.detail));
  const int step = sqlite3_step(insert);
  sqlite3_reset(insert);
  if (step != SQLITE_DONE) return db_.Failure("cannot add a flag");
  *added = true;
  return Status::Ok();
}

}  // namespace

Status OpenSqliteStore(const std::string& path, const StoreWaits& waits,
                       std::unique_ptr<StoreBackend>* store, const StoreNote& note) {
  if (Status checked = CheckSqliteFile(path); !checked.ok()) return checked;
  // SQLite's count of its memory takes a lock at every allocation, which
  // the one thread of a load pays for every row; nothing reads the count.
  // It can only be turned off before SQLite's first use in the process.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto sqlite = std::make_unique<SqliteStore>(path, raw, waits);
  if (opened != SQLITE_OK) {
    return SqliteStatus(opened,
                        path + ": cannot open the database: " +
                            (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
  }
  sqlite3_extended_result_codes(raw, 0);
  if (Status status = sqlite->Prepare(note); !status.ok()) return status;
  *store = std::move(sqlite);
  return Status::Ok();
}

}  // namespace varnel
