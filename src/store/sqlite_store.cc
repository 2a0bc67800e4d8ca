// The SQLite backend: the schema created or checked, each file's load in one
// transaction, and its calls added through one prepared INSERT.
#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <set>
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

// Keeps imports, calls, collector rows and flags in one SQLite file over a single connection.
// OpenSqliteStore checks and opens the file and runs Prepare, which leaves the schema at this
// version and insert_call_ ready. A load runs from Begin through AddImport, StartSection and
// AddCall to Commit; AddImport sets the fields that AddCall writes into each row, and added_
// counts the rows that were new. in_transaction_ marks an open transaction, which Rollback undoes,
// also from the destructor. ReadCalls reads load by load where the read index exists, else through
// one ordered statement.
class SqliteStore final : public StoreBackend {
 public:
  SqliteStore(std::string path, sqlite3* db, const StoreWaits& waits, StoreUse use)
      : db_(std::move(path), db, waits), use_(use) {}
  // The members are destroyed after this body, so a load that was not committed is undone while
  // the connection is still open.
  ~SqliteStore() override { Rollback(); }

  // Creates the tables of a new database, brings those of a version-1
  // database to this version, or checks those of an old one.
  Status Prepare(const StoreNote& note);

  RowFormat row_format() const override { return RowFormat::kFields; }
  std::string_view target_name() const override { return db_.path(); }
  // Compares files by identity, not by spelling, so a link or another path to the database is
  // found as well. A file that is not there, such as a journal between loads, gives an error and
  // counts as no match.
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
  // The tag holds for each AddCall until the next StartSection. It is copied because AddCall binds
  // it without a copy of its own.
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
  Status ReadImports(std::vector<ImportRow>* imports) override;
  Status ReadCalls(const CallRead& read, const StoredCallSink& take) override;

 private:
  // The imports rows that `statement`, of kSelectImports, gives.
  Status ImportsOf(sqlite3_stmt* statement, std::vector<ImportRow>* imports);
  // Makes kCallsReadIndex where it is missing and the file may be written.
  Status MakeReadIndex(const StoreNote& note);
  // The loads of `read` that hold a call of its dates.
  Status LoadsOfDates(const CallRead& read, std::set<std::int64_t>* loads);
  // Every call of the loads in one statement, ordered by the database: what
  // a file that cannot take the read index is read with.
  Status ReadAtOnce(const std::vector<std::int64_t>& loads, const CallRead& read,
                    const StoredCallSink& take);
  static Status TakeCall(sqlite3_stmt* row, int first_column, std::int64_t import_id,
                         const StoredCallSink& take);
  // One finding into the flags table, by the statements SaveFlags prepared.
  Status SaveFlag(const FlagRow& flag, sqlite3_stmt* find, sqlite3_stmt* insert,
                  sqlite3_stmt* update, bool* added);
  // Makes the tables that a database of this version may lack.
  Status MakeMissingTables();
  Status CheckShape(const TableShape& table, int version);
  Status SchemaVersion(int* version);
  Status Upgrade(int* version, std::optional<MigrationCounts>* migrated);

  // Declared before insert_call_ and so destroyed after it: sqlite3_close refuses a connection
  // that still has unfinalized statements.
  SqliteDatabase db_;
  StoreUse use_;
  // True once kCallsReadIndex is known to exist; it chooses between the two ways ReadCalls has of
  // reading. Only a store opened with StoreUse::kRead looks for the index.
  bool read_index_ = false;
  Statement insert_call_;
  bool in_transaction_ = false;
  std::int64_t import_id_ = 0;
  std::string exchange_;
  std::string source_file_;
  std::string section_tag_;
  // Calls of the current import that were new: AddImport sets it to 0, and Commit writes it into
  // the import's records.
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

// user_version is 0 in a database where nobody set it, so 0 means a new file or another program's.
// Outside a transaction the number may be out of date as soon as it is read, which is why Upgrade
// reads it again.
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

// Walks the table's real columns and the expected ones side by side; names, types and order must
// agree. Expected columns newer than `version` are stepped over: with columns since 1, 2 and 1 and
// a version of 1, the first and the third are matched with the table's two. A table that does not
// exist gives no rows in table_info and is refused by the count at the end.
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
  // From here an early return leaves the transaction open: Prepare passes the status on,
  // OpenSqliteStore drops the store, and its destructor rolls back.
  in_transaction_ = true;
  if (Status status = SchemaVersion(version); !status.ok()) return status;
  if (*version == 0) {
    // Another program's database may show version 0 too, so varnel's table names are looked for
    // before any table is made.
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
    // The migration's SQL names version 1's columns, so their shape is checked before anything is
    // renamed.
    for (const TableShape& table : {kImportsTable, kCallsTable}) {
      if (Status status = CheckShape(table, 1); !status.ok()) return status;
    }
    MigrationCounts counts;
    if (Status status = MigrateSqliteVersion1(db_, &counts); !status.ok()) return status;
    *migrated = counts;
    *version = kSchemaVersion;
  }
  // A version that is neither 0, 1 nor this one is left for Prepare to refuse, with nothing
  // written. If another loader finished the upgrade first, the version already matches and the
  // COMMIT below has nothing to write.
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
    // SchemaVersion's status would call this bad input, so SQLite's own code is asked, before
    // another call on the connection replaces it.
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
  // Stops before Upgrade could make tables: a read creates no schema. A version-1 database goes on
  // and is migrated, even for a read.
  if (use_ == StoreUse::kRead && version == 0) {
    return Status::NotFound(db_.path() + ": holds no calls of varnel's to read");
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
  // Comes before the shape check, which would refuse a database that lacks one of these tables.
  if (Status status = MakeMissingTables(); !status.ok()) return status;
  for (const TableShape& table : kTables) {
    if (Status status = CheckShape(table, kSchemaVersion); !status.ok()) return status;
  }
  if (migrated && note) note(MigrationLine(db_.path(), *migrated));
  if (use_ == StoreUse::kRead) {
    if (Status status = MakeReadIndex(note); !status.ok()) return status;
  }
  // Prepared last, since the calls table must exist in its final shape, and kept for the life of
  // the store, so that AddCall only binds and steps. A call that meets a unique key already stored
  // adds no row and is no failure.
  const std::string insert = "INSERT INTO calls (" + ColumnList(kCallsTable) + ") VALUES (" +
                             Parameters(kCallsTable.columns.size()) + ") ON CONFLICT DO NOTHING";
  return db_.Prepare(insert, &insert_call_);
}

// Adds the tables marked made_when_missing to a database that lacks them, leaving its version
// number alone. No transaction is open here, so each CREATE commits by itself.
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

// Opens the transaction that AddImport and AddCall write in and Commit ends. SQLite refuses a
// BEGIN inside a transaction, so SaveFlags, which opens its own, cannot run during a load.
Status SqliteStore::Begin(std::string_view) {
  // One writer at a time: the transaction takes the database's write lock at
  // once, before the imports are read.
  if (Status status = db_.Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  return Status::Ok();
}

// The imports rows as ImportsOf takes them, its columns in their order.
constexpr std::string_view kSelectImports =
    "SELECT import_id, file_name, file_name_escaped, file_size, content_sha256, options, "
    "exchange, name_tag FROM imports";

// Steps the statement to its end and appends to `imports`, keeping what is already there. Columns
// are taken by position, so kSelectImports and this loop must change together.
Status SqliteStore::ImportsOf(sqlite3_stmt* statement, std::vector<ImportRow>* imports) {
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    ImportRow import;
    import.import_id = sqlite3_column_int64(statement, 0);
    import.file_name = ColumnText(statement, 1);
    import.file_name_escaped = ColumnText(statement, 2);
    import.file_size = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 3));
    import.content_sha256 = ColumnText(statement, 4);
    import.options = ColumnText(statement, 5);
    import.exchange = ColumnText(statement, 6);
    import.name_tag = ColumnText(statement, 7);
    imports->push_back(std::move(import));
  }
  if (step != SQLITE_DONE) return db_.Failure("cannot read the imports");
  return Status::Ok();
}

// Gives candidates rather than a match: the same name or the same size is enough, so a renamed
// copy is found by its size and a changed file by its name. The hash and options in the rows tell
// them apart.
Status SqliteStore::FindImports(const ImportRow& file, std::vector<ImportRow>* imports) {
  Statement statement;
  if (Status status = db_.Prepare(
          std::string(kSelectImports) + " WHERE file_name = ?1 OR file_size = ?2", &statement);
      !status.ok()) {
    return status;
  }
  BindText(statement.get(), 1, std::string_view(file.file_name));
  sqlite3_bind_int64(statement.get(), 2, static_cast<sqlite3_int64>(file.file_size));
  return ImportsOf(statement.get(), imports);
}

// Writes the import's row without its count of records, which Commit fills in. A row that meets a
// unique key already there is not written, and `added` is then false.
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
  // The store's own copies, because AddCall binds the texts without copying them.
  import_id_ = import->import_id;
  exchange_ = import->exchange;
  source_file_ = import->file_name;
  added_ = 0;
  return Status::Ok();
}

// Binds each parameter afresh, in the order of kCallsTable's columns, by which ColumnList and
// Parameters laid out the INSERT; a change to that table must be followed here. The texts are not
// copied and need to last only until Run returns, as the next call replaces the bindings before
// the statement steps again.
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
  // sqlite3_changes gives 1 for a new row and 0 for one that ON CONFLICT passed over: three calls,
  // one of them already stored, add 2.
  added_ += static_cast<std::uint64_t>(sqlite3_changes(db_.get()));
  return Status::Ok();
}

// Writes the number of new calls into the import's row within the same transaction, so the row,
// its count and its calls appear together. On a failure `added` is not set and the transaction
// stays marked open for Rollback.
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
  // The result is passed over: after some errors, such as a full disk, SQLite may have rolled back
  // by itself, and it then refuses this ROLLBACK with nothing left to undo.
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

Status SqliteStore::SaveCollector(const CollectorRow& row) {
  Statement statement;
  if (Status status = db_.Prepare(SaveCollectorSql(kSqliteDialect), &statement); !status.ok()) {
    return status;
  }
  // Named strings, because the bindings point into them until Run has finished; temporaries would
  // be gone by then.
  const std::string started_at = UtcText(row.started_at);
  // Without an error there is no time of one, and an empty text is stored for it.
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

// Runs one prepared SELECT for each number in turn and hands `add` the number's index in
// `numbers`, a day and the units summed over that day.
Status SqliteStore::ReadDailyUnits(std::string_view exchange, std::span<const std::string> numbers,
                                   std::string_view first_date, std::string_view end_date,
                                   const DailyUnitsSink& add) {
  // A start is stored as "YYYY-MM-DD HH:MM:SS": its first ten characters are
  // its day, and it sorts as its time does.
  Statement statement;
  // The range includes first_date and leaves out end_date, because a bare date sorts before every
  // time of its day: "2024-03-05 00:00:00" is not below an end_date of "2024-03-05", while
  // "2024-03-04 23:59:59" is. A number without calls in the range gives no group, so `add` is not
  // called for it.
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
    // sqlite3_reset clears no bindings, so the dates and the exchange stay bound and only the
    // number changes.
    BindText(select, 1, std::string_view(numbers[number]));
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
      add(number, ColumnText(select, 0),
          static_cast<std::uint64_t>(sqlite3_column_int64(select, 1)));
    }
    // Resetting first ends the read on a failure too; sqlite3_reset sets the failed step's error
    // again, which Failure then reads.
    sqlite3_reset(select);
    if (step != SQLITE_DONE) return db_.Failure("cannot read the calls of the days before");
  }
  return Status::Ok();
}

// Saves all the flags or none, in one transaction. `status` carries the first failure through:
// later stages run only while it is ok, and a failure ends in a rollback. On success, (*added)[i]
// tells whether flags[i] became a new row.
Status SqliteStore::SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) {
  added->assign(flags.size(), false);
  if (Status status = db_.Execute("BEGIN IMMEDIATE", "cannot start a transaction"); !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  Statement find;
  Statement insert;
  Statement update;
  // Finds the earliest stored flag of the same rule and number whose first call lies in the
  // period, its start included and its end not.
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
    // Flags marked as added before the failure were rolled back with the rest.
    added->assign(flags.size(), false);
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

// Adds the finding, or updates the one stored for its rule, number and period. A stored row is
// rewritten only when HasGrown says so. `added` is set only by an insert, so it must come in as
// false, and false afterwards covers both an update and no change.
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
    // Read before the reset, after which the row is gone. The positions follow the SELECT in
    // SaveFlags: 2 is calls, 3 is units, 4 is duration_s.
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
    // ?8 is the row itself; ?9 and ?10 serve to look for another row of the same rule and number
    // that already starts at ?2. If there is one, the UPDATE changes no row and still ends with
    // SQLITE_DONE, which counts as success here.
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
  // Reset whatever the outcome, since a statement that has stepped cannot be bound again for the
  // next flag until it is reset.
  sqlite3_reset(insert);
  if (step != SQLITE_DONE) return db_.Failure("cannot add a flag");
  *added = true;
  return Status::Ok();
}

// Finding the index or making it sets read_index_. A read-only database without the index is no
// failure: the field stays false and ReadCalls goes through ReadAtOnce.
Status SqliteStore::MakeReadIndex(const StoreNote& note) {
  Statement found;
  if (Status status = db_.Prepare("SELECT 1 FROM sqlite_master WHERE name = ?1", &found);
      !status.ok()) {
    return status;
  }
  BindText(found.get(), 1, kCallsReadIndex.name);
  const int step = sqlite3_step(found.get());
  if (step != SQLITE_ROW && step != SQLITE_DONE) return db_.Failure("cannot read the tables");
  if (step == SQLITE_ROW) {
    read_index_ = true;
    return Status::Ok();
  }
  // SQLite opens a write-protected file read-only even when asked for reading and writing, so the
  // connection has to be asked.
  if (sqlite3_db_readonly(db_.get(), "main") == 1) return Status::Ok();
  if (note) note(db_.path() + ": indexing the calls by their load, for reading them back");
  // IF NOT EXISTS covers another process that makes the index between the look above and this
  // statement.
  if (Status status = db_.Execute(CreateIndex(kCallsTable, kCallsReadIndex, "IF NOT EXISTS "),
                                  "cannot index the calls");
      !status.ok()) {
    return status;
  }
  read_index_ = true;
  return Status::Ok();
}

Status SqliteStore::ReadImports(std::vector<ImportRow>* imports) {
  Statement statement;
  if (Status status = db_.Prepare(std::string(kSelectImports) + " ORDER BY import_id", &statement);
      !status.ok()) {
    return status;
  }
  return ImportsOf(statement.get(), imports);
}

// The columns of a call that a read takes, from record_offset on.
constexpr std::string_view kReadColumns =
    "record_offset, section_tag, call_date, call_time, calling_number, called_number, "
    "duration_s, units, og_group, ic_group, call_key";

// " AND call_date >= ?2 AND call_date <= ?3", the ends that the read has,
// of `column`: ?2 and ?3 are the dates, or ?4 and ?5 the starts of their
// days, the day after the last one's for the upper end.
std::string DatesClause(const CallRead& read, std::string_view column, bool starts) {
  // With only `since` set, the column call_start and `starts` true, the result is " AND call_start
  // >= ?4". With neither end set it is empty and limits nothing.
  std::string clause;
  if (!read.since.empty()) clause += " AND " + std::string(column) + (starts ? " >= ?4" : " >= ?2");
  if (!read.until.empty()) clause += " AND " + std::string(column) + (starts ? " < ?5" : " <= ?3");
  return clause;
}

// With `starts` true the plain dates are bound as well, since LoadsOfDates uses both kinds in one
// statement. An end that the clause left out does no harm: a bind past the statement's last
// parameter gets SQLITE_RANGE and changes nothing. The plain dates are not copied, so `read` must
// outlast the steps.
void BindDates(sqlite3_stmt* statement, const CallRead& read, bool starts) {
  BindText(statement, 2, std::string_view(read.since));
  BindText(statement, 3, std::string_view(read.until));
  if (!starts) return;
  // The texts live in the statement's own copies.
  const std::string since = DayStartText(read.since, false);
  const std::string until = DayStartText(read.until, true);
  sqlite3_bind_text(statement, 4, since.data(), static_cast<int>(since.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(statement, 5, until.data(), static_cast<int>(until.size()), SQLITE_TRANSIENT);
}

// `first` is where kReadColumns begins in the row: 0 in the statement of ReadCalls, 1 in that of
// ReadAtOnce, which has import_id in front. The positions added to it follow kReadColumns and must
// change with it. The sink's status is returned, so a sink that fails ends the read.
Status SqliteStore::TakeCall(sqlite3_stmt* row, int first, std::int64_t import_id,
                             const StoredCallSink& take) {
  StoredCall call;
  SourceRecord& record = call.record;
  record.offset = static_cast<std::uint64_t>(sqlite3_column_int64(row, first));
  call.section_tag = ColumnText(row, first + 1);
  record.date = ColumnText(row, first + 2);
  record.time = ColumnText(row, first + 3);
  record.calling_number = ColumnText(row, first + 4);
  record.called_number = ColumnText(row, first + 5);
  record.duration_s = static_cast<std::uint64_t>(sqlite3_column_int64(row, first + 6));
  record.units = static_cast<std::uint64_t>(sqlite3_column_int64(row, first + 7));
  record.og_group = ColumnText(row, first + 8);
  record.ic_group = ColumnText(row, first + 9);
  record.origin = {ColumnText(row, first + 10), import_id};
  return take(call);
}

Status SqliteStore::LoadsOfDates(const CallRead& read, std::set<std::int64_t>* loads) {
  // Through the index of call_start, whose day is the call's date; a call
  // without a start is found among the few of none.
  Statement statement;
  // The two halves cover every call, as call_start is either NULL or not. UNION drops repeats, so
  // a load with thousands of calls in the range comes back as one row.
  if (Status status =
          db_.Prepare("SELECT import_id FROM calls WHERE call_start IS NOT NULL" +
                          DatesClause(read, "call_start", true) +
                          " UNION SELECT import_id FROM calls WHERE call_start IS NULL" +
                          DatesClause(read, "call_date", false),
                      &statement);
      !status.ok()) {
    return status;
  }
  BindDates(statement.get(), read, true);
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    loads->insert(sqlite3_column_int64(statement.get(), 0));
  }
  if (step != SQLITE_DONE) return db_.Failure("cannot read the calls");
  return Status::Ok();
}

// Hands over the calls of the loads in `read.files`, in that order, and by record_offset within a
// load. Dates are applied twice: first to leave out whole loads with no call in the range, then to
// the calls of the loads that remain.
Status SqliteStore::ReadCalls(const CallRead& read, const StoredCallSink& take) {
  // No value means that the read has no dates; an empty set means that no load has a call in the
  // range, and then nothing is handed over.
  std::optional<std::set<std::int64_t>> dated;
  if (!read.since.empty() || !read.until.empty()) {
    dated.emplace();
    if (Status status = LoadsOfDates(read, &*dated); !status.ok()) return status;
  }
  std::vector<std::int64_t> loads;
  for (const std::vector<std::int64_t>& file : read.files) {
    for (const std::int64_t load : file) {
      // The set only filters, and the order stays that of the files: {4, 7} and {2} with dated
      // loads {2, 4} give 4, then 2.
      if (!dated || dated->contains(load)) loads.push_back(load);
    }
  }
  if (!read_index_) return ReadAtOnce(loads, read, take);
  // A statement a load: each is short, so that a loader's commit waits for
  // the read of one load at most. The loads read are committed, and never
  // change after: what a read gives is what they held when it began.
  Statement statement;
  if (Status status =
          db_.Prepare("SELECT " + std::string(kReadColumns) + " FROM calls WHERE import_id = ?1" +
                          DatesClause(read, "call_date", false) + " ORDER BY record_offset",
                      &statement);
      !status.ok()) {
    return status;
  }
  sqlite3_stmt* select = statement.get();
  BindDates(select, read, false);
  for (const std::int64_t load : loads) {
    sqlite3_bind_int64(select, 1, load);
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
      if (Status status = TakeCall(select, 0, load, take); !status.ok()) {
        sqlite3_reset(select);
        return status;
      }
    }
    // The statement must be reset before ?1 can be bound to the next load; the dates stay bound.
    sqlite3_reset(select);
    if (step != SQLITE_DONE) return db_.Failure("cannot read the calls");
  }
  return Status::Ok();
}

// Gives the same calls in the same order as the statement for each load would, but its one read
// lasts from the first call to the last.
Status SqliteStore::ReadAtOnce(const std::vector<std::int64_t>& loads, const CallRead& read,
                               const StoredCallSink& take) {
  // A table of the connection's own, which a file opened only for reading
  // takes as well: the loads by their place in the read.
  if (Status status = db_.Execute(
          "CREATE TEMP TABLE IF NOT EXISTS read_order (place INTEGER PRIMARY KEY, import_id "
          "INTEGER NOT NULL); DELETE FROM temp.read_order",
          "cannot order the read");
      !status.ok()) {
    return status;
  }
  // SQLite fills `place`, an INTEGER PRIMARY KEY, by itself, counting up from 1 in the emptied
  // table: loads 7 and 3 get places 1 and 2, and ORDER BY o.place keeps them so.
  Statement insert;
  if (Status status = db_.Prepare("INSERT INTO temp.read_order (import_id) VALUES (?1)", &insert);
      !status.ok()) {
    return status;
  }
  for (const std::int64_t load : loads) {
    sqlite3_bind_int64(insert.get(), 1, load);
    if (Status status = db_.Run(insert.get(), "cannot order the read"); !status.ok()) {
      return status;
    }
  }
  Statement statement;
  // CROSS JOIN keeps SQLite from swapping the two tables, so read_order stays the outer one. The
  // names in kReadColumns need no prefix, as read_order has none of them.
  if (Status status = db_.Prepare("SELECT o.import_id, " + std::string(kReadColumns) +
                                      " FROM temp.read_order AS o CROSS JOIN calls AS c ON "
                                      "c.import_id = o.import_id WHERE 1" +
                                      DatesClause(read, "c.call_date", false) +
                                      " ORDER BY o.place, c.record_offset",
                                  &statement);
      !status.ok()) {
    return status;
  }
  sqlite3_stmt* select = statement.get();
  BindDates(select, read, false);
  int step;
  while ((step = sqlite3_step(select)) == SQLITE_ROW) {
    if (Status status = TakeCall(select, 1, sqlite3_column_int64(select, 0), take); !status.ok()) {
      return status;
    }
  }
  if (step != SQLITE_DONE) return db_.Failure("cannot read the calls");
  return Status::Ok();
}

}  // namespace

// Sets `store` only when everything has succeeded. On a failure after the opening, the store made
// here is destroyed on return, which rolls back an open transaction and closes the connection.
Status OpenSqliteStore(const std::string& path, const StoreWaits& waits,
                       std::unique_ptr<StoreBackend>* store, const StoreNote& note, StoreUse use) {
  if (Status checked = CheckSqliteFile(path); !checked.ok()) return checked;
  // A read makes no database: the file must hold one already.
  std::error_code error;
  // For a missing file file_size returns the largest value of its type, which is above 0, so the
  // error has to be looked at as well.
  if (use == StoreUse::kRead && !(std::filesystem::file_size(path, error) > 0 && !error)) {
    return Status::NotFound(path + ": no such database");
  }
  // SQLite's count of its memory takes a lock at every allocation, which
  // the one thread of a load pays for every row; nothing reads the count.
  // It can only be turned off before SQLite's first use in the process.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3* raw = nullptr;
  const int create = use == StoreUse::kLoad ? SQLITE_OPEN_CREATE : 0;
  // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, so only one thread at a time may use
  // the store.
  const int opened = sqlite3_open_v2(path.c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_NOMUTEX, nullptr);
  // Made before `opened` is looked at, because SQLite usually gives a handle even when opening
  // fails, and that handle must be closed. The store lives on the heap: the busy handler holds the
  // address of its db_, which moving the unique_ptr does not change.
  auto sqlite = std::make_unique<SqliteStore>(path, raw, waits, use);
  if (opened != SQLITE_OK) {
    // `raw` is null when SQLite could not allocate the connection; then only the code can be put
    // into words.
    return SqliteStatus(opened,
                        path + ": cannot open the database: " +
                            (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
  }
  // With plain codes, SqliteStatus and Failure see SQLITE_BUSY (5) where an extended code could be
  // SQLITE_BUSY_SNAPSHOT (517), which their comparisons would not match.
  sqlite3_extended_result_codes(raw, 0);
  if (Status status = sqlite->Prepare(note); !status.ok()) return status;
  *store = std::move(sqlite);
  return Status::Ok();
}

}  // namespace varnel
