// The PostgreSQL backend: the schema created or checked under a lock, each
// file's load in one transaction, and its calls sent through COPY.
#include "store/postgres_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/call_row.h"
#include "store/collector_row.h"
#include "store/postgres_migration.h"
#include "store/postgres_read.h"
#include "store/postgres_session.h"
#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/store_target.h"
#include "store/store_waits.h"

namespace varnel {
namespace {

// COPY data goes to the server in pieces of about this size.
constexpr std::size_t kCopyChunk = 256 * 1024;

// The schema is created under a lock of its own, apart from the locks that
// keep two loaders of one file name apart.
constexpr std::string_view kLockSchema = "SELECT pg_advisory_xact_lock(1986097774, 0)";

// A file's calls are copied straight into calls, the quickest way in, and
// kept beside in a temporary file of the loader's. COPY cannot leave out a
// call whose key is in already: it fails on one. The load then goes back to
// before the copy and copies the kept calls into this table of the
// session's own, from where only the new ones go into calls.
constexpr std::string_view kCreateStaging =
    "CREATE TEMP TABLE staged_calls (LIKE calls) ON COMMIT DELETE ROWS";
// The SQLSTATE of a violated unique key. It is the one failure of a straight copy that Commit
// answers with a second copy; with another code the load fails.
constexpr std::string_view kUniqueViolation = "23505";

// One connection's store. A load runs Begin, AddImport, then AddCall for each call and Commit;
// AddImport opens the COPY that AddCall feeds and Commit ends. A method that fails leaves the
// transaction as it stands, and Rollback cleans up from in_transaction_ and copying_, so both must
// follow what the server was last asked to do.
class PostgresStore final : public StoreBackend {
 public:
  PostgresStore(const LibpqFunctions& pq, std::string name, Connection connection,
                const StoreWaits& waits, StoreUse use)
      : session_(pq, std::move(name), std::move(connection), waits), use_(use) {}
  // Ends what a failed Prepare or an unfinished load left open. The body runs while session_ and
  // kept_ are still alive; after a finished Commit it finds both flags false and sends nothing.
  ~PostgresStore() override { Rollback(); }

  Status Prepare(const StoreNote& note);

  RowFormat row_format() const override { return RowFormat::kCopyText; }
  std::string_view target_name() const override { return session_.name(); }

  Status Begin(std::string_view file_name_escaped) override;
  Status FindImports(const ImportRow& file, std::vector<ImportRow>* imports) override;
  Status AddImport(ImportRow* import, bool* added) override;
  Status StartSection(std::string_view tag) override;
  Status AddCall(std::uint64_t offset, std::string_view call_key,
                 std::string_view columns) override;
  Status Commit(std::uint64_t* added) override;
  void Rollback() override;
  Status SaveCollector(const CollectorRow& row) override;
  Status ReadDailyUnits(std::string_view exchange, std::span<const std::string> numbers,
                        std::string_view first_date, std::string_view end_date,
                        const DailyUnitsSink& add) override;
  Status SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) override;
  Status ReadImports(std::vector<ImportRow>* imports) override {
    return ReadPostgresImports(session_, imports);
  }
  Status ReadCalls(const CallRead& read, const StoredCallSink& take) override {
    return ReadPostgresCalls(session_, read, take);
  }

 private:
  Status SaveFlag(const FlagRow& flag, bool* added);
  // unique_ptr does not call its deleter for a null pointer, so a tmpfile() that failed never
  // reaches fclose.
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  Status CheckShape(const TableShape& table, int version);
  Status CheckTables(std::optional<MigrationCounts>* migrated);
  Status StartCopy(std::string_view table);
  Status Flush();
  Status CopyKeptAgain();
  Status AddStaged(std::uint64_t* added);
  // What a statement on the tables waits for when another session holds
  // them, for the line after a second.
  std::string TablesLocked() const {
    return "a lock on the tables of " + session_.name() + " held by another session";
  }

  PostgresSession session_;
  StoreUse use_;
  // Set once BEGIN has succeeded and cleared only after COMMIT has, so a failure anywhere between
  // them makes Rollback send ROLLBACK.
  bool in_transaction_ = false;
  // The connection is in a COPY that still needs its EndCopy. It is cleared before EndCopy is
  // called, so that Rollback does not end the same COPY twice.
  bool copying_ = false;
  bool straight_ = false;  // the copy goes into calls itself
  // What was copied of the file, for a second copy; none when the system
  // has no temporary file to give, and the copy goes into staged_calls.
  std::unique_ptr<std::FILE, CloseFile> kept_;
  // Whether kept_ holds every byte sent so far. One short write makes it false for the rest of the
  // file, and CopyKeptAgain then refuses to run.
  bool kept_whole_ = false;
  std::string import_id_;  // of the import under way, as text
  CopyLineParts line_parts_;
  std::string copy_data_;
};

// Compares names, types and order of the columns with those that the table had at `version`: a
// column whose `since` is 2 is left out when version 1 is checked. A table that is not there gives
// no rows, so it fails the count like one with a column too many.
Status PostgresStore::CheckShape(const TableShape& table, int version) {
  std::vector<const ColumnShape*> columns;
  for (const ColumnShape& column : table.columns) {
    if (column.since <= version) columns.push_back(&column);
  }
  Result result;
  if (Status status = session_.Run(
          "SELECT column_name, data_type FROM information_schema.columns "
          "WHERE table_schema = current_schema() AND table_name = $1 ORDER BY ordinal_position",
          {table.name}, PGRES_TUPLES_OK, "cannot read the tables", &result);
      !status.ok()) {
    return status;
  }
  const LibpqFunctions& pq = session_.pq();
  // The counts are compared first, which keeps the row numbers of the loop inside the result.
  bool same = static_cast<std::size_t>(pq.ntuples(result.get())) == columns.size();
  for (std::size_t i = 0; same && i < columns.size(); ++i) {
    const int row = static_cast<int>(i);
    same = session_.Value(result.get(), row, 0) == columns[i]->name &&
           session_.Value(result.get(), row, 1) == kPostgresDialect.TypeName(columns[i]->type);
  }
  if (!same) {
    return Status::Refused(session_.name() + ": table " + std::string(table.name) +
                           " has another shape than varnel's; the database is left as it is");
  }
  return Status::Ok();
}

// Inside the schema's lock: creates the tables of a new database, brings
// those of version 1 to this version, or checks them.
Status PostgresStore::CheckTables(std::optional<MigrationCounts>* migrated) {
  // Whether varnel_schema, then each of kTables, is there.
  std::string find = "SELECT to_regclass('varnel_schema') IS NOT NULL";
  for (const TableShape& table : kTables) {
    find += ", to_regclass('" + std::string(table.name) + "') IS NOT NULL";
  }
  Result found;
  if (Status status = session_.Run(find, {}, PGRES_TUPLES_OK, "cannot read the tables", &found);
      !status.ok()) {
    return status;
  }
  // Column 0 of the answer is varnel_schema and column i + 1 is kTables[i], hence the shifted
  // index below. A boolean comes as the text "t" or "f". The answer tells what was there before
  // this method created anything.
  const auto exists = [&](std::size_t column) {
    return session_.Value(found.get(), 0, static_cast<int>(column)) == "t";
  };
  if (!exists(0) && use_ == StoreUse::kRead) {
    return Status::NotFound(session_.name() + ": holds no calls of varnel's to read");
  }
  if (!exists(0)) {
    // Without varnel_schema, a table under one of these names belongs to somebody else. All names
    // are looked at before the first CREATE, so a refusal has changed nothing.
    for (std::size_t i = 0; i < kTables.size(); ++i) {
      if (exists(i + 1)) {
        return Status::Refused(session_.name() + ": holds a table " + std::string(kTables[i].name) +
                               " that varnel did not make; the database is left as it is");
      }
    }
    return session_.Execute(PostgresCreateSchema(), "cannot create the tables");
  }
  Result version;
  if (Status status = session_.Run("SELECT version FROM varnel_schema", {}, PGRES_TUPLES_OK,
                                   "cannot read the schema version", &version);
      !status.ok()) {
    return status;
  }
  // Anything but exactly one row becomes "none", which equals no version number and so ends in the
  // refusal below.
  const std::string found_version = session_.pq().ntuples(version.get()) == 1
                                        ? std::string(session_.Value(version.get(), 0, 0))
                                        : "none";
  if (found_version == "1") {
    // The old tables must have exactly the shape of version 1 before the migration changes them.
    // The checks at the end of this method then hold its outcome against the current version.
    for (const TableShape& table : {kImportsTable, kCallsTable}) {
      if (Status status = CheckShape(table, 1); !status.ok()) return status;
    }
    MigrationCounts counts;
    if (Status status = MigratePostgresVersion1(session_, &counts); !status.ok()) return status;
    *migrated = counts;
  } else if (found_version != std::to_string(kSchemaVersion)) {
    return Status::Refused(session_.name() + ": schema version " + found_version +
                           ", where varnel knows version " + std::to_string(kSchemaVersion) +
                           "; the database is left as it is");
  }
  // Only tables marked made_when_missing are added to a database that is already set up. Another
  // one that is missing is not created here: CheckShape finds no columns for it and refuses the
  // database.
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    if (!kTables[i].made_when_missing || exists(i + 1)) continue;
    if (Status status =
            session_.Execute(CreateTable(kPostgresDialect, kTables[i]), "cannot create the tables");
        !status.ok()) {
      return status;
    }
  }
  for (const TableShape& table : kTables) {
    if (Status status = CheckShape(table, kSchemaVersion); !status.ok()) return status;
  }
  return Status::Ok();
}

// Does all its work on the schema in one transaction, so that creation or migration takes effect
// whole or not at all. On a failure it returns with in_transaction_ still true; the destructor
// then rolls back. It has to succeed before a load, which may need staged_calls.
Status PostgresStore::Prepare(const StoreNote& note) {
  // The server ends a wait for another session's lock at the limit, and so
  // does a wait for the lock of a loader of the same file.
  const long long lock_timeout_ms =
      std::max<long long>(1, std::llround(session_.waits().lock_timeout_s * 1000));
  // PostgreSQL takes a lock_timeout of 0 as no limit, so the value is kept at 1 or more: 2.5 s
  // gives 2500, while 0.0004 s would round to 0 and gives 1. Sent before BEGIN, the setting holds
  // for the whole session and is not undone by a rollback.
  if (Status status = session_.Execute("SET lock_timeout = " + std::to_string(lock_timeout_ms),
                                       "cannot set the lock timeout");
      !status.ok()) {
    return status;
  }
  if (Status status = session_.Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  if (Status status =
          session_.Run(kLockSchema, {}, PGRES_TUPLES_OK, "cannot lock the schema", nullptr,
                       "the lock on the tables of " + session_.name() + " held by another loader");
      !status.ok()) {
    return status;
  }
  std::optional<MigrationCounts> migrated;
  if (Status status = CheckTables(&migrated); !status.ok()) return status;
  // Comes after CheckTables because LIKE calls needs the table, in its present shape. A temporary
  // table belongs to its session, so each connection makes its own.
  if (Status status = session_.Execute(kCreateStaging, "cannot create the tables", TablesLocked());
      !status.ok()) {
    return status;
  }
  if (Status status = session_.Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot create the tables");
      !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  // Told only after COMMIT, so that no migration is reported that a failure then undid.
  if (migrated && note) note(MigrationLine(session_.name(), *migrated));
  return Status::Ok();
}

// Opens the transaction that Commit or Rollback ends; the lock goes with it, so nothing unlocks it
// by hand. The key is a 64-bit hash of the name: two names that share a hash merely wait for each
// other. PostgreSQL keeps one-key and two-key advisory locks apart, so this one cannot meet the
// schema's lock.
Status PostgresStore::Begin(std::string_view file_name_escaped) {
  if (Status status = session_.Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  // Loaders of the same name take turns; each decides on what the last one
  // committed.
  return session_.Run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {file_name_escaped},
                      PGRES_TUPLES_OK, "cannot lock the file's imports", nullptr,
                      "the lock on " + std::string(file_name_escaped) +
                          " held by another loader of " + session_.name());
}

// Finds the imports that share the name or the size with `file`, as candidates: which of them hold
// the same content is not decided here. They are appended to what `imports` already holds.
Status PostgresStore::FindImports(const ImportRow& file, std::vector<ImportRow>* imports) {
  Result result;
  if (Status status = session_.Run(
          "SELECT import_id, file_name, file_name_escaped, file_size, content_sha256, options, "
          "exchange, name_tag FROM imports WHERE file_name = $1 OR file_size = $2",
          {file.file_name, std::to_string(file.file_size)}, PGRES_TUPLES_OK,
          "cannot read the imports", &result, TablesLocked());
      !status.ok()) {
    return status;
  }
  const PGresult* rows = result.get();
  for (int row = 0; row < session_.pq().ntuples(rows); ++row) {
    ImportRow import;
    import.import_id = std::stoll(std::string(session_.Value(rows, row, 0)));
    import.file_name = session_.Value(rows, row, 1);
    import.file_name_escaped = session_.Value(rows, row, 2);
    import.file_size = std::stoull(std::string(session_.Value(rows, row, 3)));
    import.content_sha256 = session_.Value(rows, row, 4);
    import.options = session_.Value(rows, row, 5);
    import.exchange = session_.Value(rows, row, 6);
    import.name_tag = session_.Value(rows, row, 7);
    imports->push_back(std::move(import));
  }
  return Status::Ok();
}

// Adds the import's row and opens the COPY for its calls. When the row conflicts with one that is
// there, RETURNING gives no row: `added` is false, the import gets no id and no COPY is started,
// so AddCall and Commit must not follow.
Status PostgresStore::AddImport(ImportRow* import, bool* added) {
  Result result;
  if (Status status = session_.Run(
          "INSERT INTO imports (file_name, file_name_escaped, file_size, content_sha256, "
          "options, exchange, name_tag) VALUES ($1, $2, $3, $4, $5, $6, $7) "
          "ON CONFLICT DO NOTHING RETURNING import_id",
          {import->file_name, import->file_name_escaped, std::to_string(import->file_size),
           import->content_sha256, import->options, import->exchange, import->name_tag},
          PGRES_TUPLES_OK, "cannot add the import", &result, TablesLocked());
      !status.ok()) {
    return status;
  }
  *added = session_.pq().ntuples(result.get()) == 1;
  if (!*added) return Status::Ok();
  import_id_ = session_.Value(result.get(), 0, 0);
  import->import_id = std::stoll(import_id_);
  // tmpfile() returns null when it can make no file. The calls then go to staged_calls from the
  // start, since a straight copy that failed could not be repeated.
  kept_.reset(std::tmpfile());
  kept_whole_ = straight_ = kept_ != nullptr;
  if (straight_) {
    // Set after the row in imports was inserted, so that going back to it undoes the copied calls
    // but keeps that row and its id.
    if (Status status = session_.Execute("SAVEPOINT copy_calls", "cannot start copying");
        !status.ok()) {
      return status;
    }
  }
  if (Status status = StartCopy(straight_ ? "calls" : "staged_calls"); !status.ok()) {
    return status;
  }
  line_parts_.StartFile(import_id_, import->exchange, import->file_name);
  copy_data_.clear();
  return Status::Ok();
}

Status PostgresStore::StartSection(std::string_view tag) {
  line_parts_.StartSection(tag);
  return Status::Ok();
}

// Adds one line to the buffer and sends it once it holds 262144 bytes or more. The size is looked
// at after the line feed, so a piece always ends with a whole line and may pass the limit by part
// of one. What stays below the limit waits for Commit.
Status PostgresStore::AddCall(std::uint64_t, std::string_view call_key, std::string_view columns) {
  line_parts_.Append(columns, call_key, copy_data_);
  copy_data_ += '\n';
  if (copy_data_.size() >= kCopyChunk) return Flush();
  return Status::Ok();
}

// Serves both tables with one column list, as staged_calls is made LIKE calls. copying_ is set
// before the statement is sent, so Rollback calls EndCopy after a failed start too.
Status PostgresStore::StartCopy(std::string_view table) {
  copying_ = true;
  return session_.StartCopy(
      "COPY " + std::string(table) + " (" + ColumnList(kCallsTable) + ") FROM STDIN",
      "cannot start copying", TablesLocked());
}

// Sends the buffer and writes the same bytes to kept_. A failed write does not fail the load: the
// kept copy matters only if the straight one meets a known call, so the loss is just noted in
// kept_whole_. The buffer is emptied even when sending failed.
Status PostgresStore::Flush() {
  Status status = session_.PutCopy(copy_data_, "cannot copy the calls");
  if (kept_whole_ &&
      std::fwrite(copy_data_.data(), 1, copy_data_.size(), kept_.get()) != copy_data_.size()) {
    kept_whole_ = false;
  }
  copy_data_.clear();
  return status;
}

// After the straight copy met a call that was in already.
Status PostgresStore::CopyKeptAgain() {
  // Flush sees only the writes that fail at once. Bytes still in the stream's buffer can fail
  // later, which fflush brings out before the straight copy is given up.
  if (!kept_whole_ || std::fflush(kept_.get()) != 0) {
    return Status::IOError(session_.name() +
                           ": cannot copy the calls: their temporary copy could not be written");
  }
  // After the failed COPY the server refuses further statements in this transaction until it goes
  // back to a savepoint. The lock taken in Begin and the import's row are older than the savepoint
  // and stay.
  if (Status status = session_.Execute("ROLLBACK TO SAVEPOINT copy_calls", "cannot copy the calls");
      !status.ok()) {
    return status;
  }
  if (Status status = StartCopy("staged_calls"); !status.ok()) return status;
  std::rewind(kept_.get());
  std::string chunk(kCopyChunk, '\0');
  // fread returns 0 both at the end of the file and on an error, so the loop ends the same way for
  // both and ferror below tells them apart.
  while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), kept_.get())) {
    if (Status status = session_.PutCopy({chunk.data(), got}, "cannot copy the calls");
        !status.ok()) {
      return status;
    }
  }
  copying_ = false;
  if (std::ferror(kept_.get())) {
    // Ending with an error makes the server drop the rows it has received, so half a file is never
    // taken for a whole one. The result is ignored because the failed read is what the caller
    // needs to hear of.
    static_cast<void>(session_.EndCopy("the temporary copy could not be read", "cannot copy"));
    return Status::IOError(session_.name() +
                           ": cannot copy the calls: their temporary copy could not be read");
  }
  return session_.EndCopy(nullptr, "cannot copy the calls", nullptr, TablesLocked());
}

// Moves the staged calls into calls and counts those that went in. ON CONFLICT passes over a key
// that is in calls already and one that the file holds twice: of 1000 staged calls with 40 known
// keys, cmd_tuples tells "960". SELECT * relies on both tables having their columns in the same
// order.
Status PostgresStore::AddStaged(std::uint64_t* added) {
  Result inserted;
  if (Status status =
          session_.Run("INSERT INTO calls SELECT * FROM staged_calls ON CONFLICT DO NOTHING", {},
                       PGRES_COMMAND_OK, "cannot add the calls", &inserted, TablesLocked());
      !status.ok()) {
    return status;
  }
  *added = std::stoull(session_.pq().cmd_tuples(inserted.get()));
  return Status::Ok();
}

// Sends the rest of the buffer, ends the COPY, counts the new calls and commits. Duplicate keys
// are dealt with here and not in AddCall, as the COPY's outcome is read at its end. Every early
// return leaves the transaction open for Rollback.
Status PostgresStore::Commit(std::uint64_t* added) {
  if (Status status = Flush(); !status.ok()) return status;
  copying_ = false;
  PostgresSession::CopyEnd end;
  Status copied = session_.EndCopy(nullptr, "cannot copy the calls", &end, TablesLocked());
  // A known key has failed the whole straight copy, so none of its rows are in. With straight_ now
  // false, the count below comes from AddStaged instead of from the COPY.
  if (straight_ && !copied.ok() && end.sqlstate == kUniqueViolation) {
    straight_ = false;
    copied = CopyKeptAgain();
  }
  if (!copied.ok()) return copied;
  // Closing a file of tmpfile() also deletes it.
  kept_.reset();
  // Holds for a straight copy, where each copied row is a new call. A staged one counts again in
  // AddStaged, because its rows may include known calls.
  std::uint64_t count = end.rows;
  if (!straight_) {
    if (Status status = AddStaged(&count); !status.ok()) return status;
  }
  // records is the number of calls this import added, which can be smaller than the number of
  // calls in its file.
  if (Status status = session_.Run("UPDATE imports SET records = $1 WHERE import_id = $2",
                                   {std::to_string(count), import_id_}, PGRES_COMMAND_OK,
                                   "cannot count the import", nullptr, TablesLocked());
      !status.ok()) {
    return status;
  }
  if (Status status = session_.Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot commit", nullptr,
                                   "the server at " + session_.name() + " to commit");
      !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  *added = count;
  return Status::Ok();
}

// Can be called at any time and more than once: the flags are cleared as they are read, so a
// second call sends nothing. It returns no status, and failures of its own statements are dropped.
void PostgresStore::Rollback() {
  // After a stop the connection is closed with the transaction open, which
  // rolls it back as well, and waits for nothing.
  if (session_.StopRequested()) session_.Abandon();
  kept_.reset();
  kept_whole_ = false;
  copy_data_.clear();
  const bool copying = std::exchange(copying_, false);
  const bool in_transaction = std::exchange(in_transaction_, false);
  if (session_.abandoned()) return;
  // The COPY has to end first: while it is open the server takes what arrives as its data and
  // would not run ROLLBACK.
  if (copying) {
    static_cast<void>(session_.EndCopy("the load was rolled back", "cannot copy the calls"));
  }
  if (in_transaction) static_cast<void>(session_.Execute("ROLLBACK", "cannot roll back"));
}

// Starts no transaction, so called outside one the statement commits by itself. An empty
// last_error sends an empty text as its time, whatever last_error_at holds.
Status PostgresStore::SaveCollector(const CollectorRow& row) {
  // The server reads a moment without a zone in its own.
  const std::string started_at = UtcText(row.started_at) + "+00";
  const std::string last_error_at =
      row.last_error.empty() ? "" : UtcText(row.last_error_at) + "+00";
  return session_.Run(
      SaveCollectorSql(kPostgresDialect),
      {row.name, row.host, row.folder, row.exchange, started_at, std::to_string(row.files_loaded),
       std::to_string(row.records_loaded), row.last_error, last_error_at},
      PGRES_COMMAND_OK, "cannot save the collector's row", nullptr,
      "a lock on the row of collector " + row.name);
}

// Calls `add` with a number's position in `numbers`, the day and that day's units. Days without
// calls are not reported. The end date is left out: from 2024-03-01 to 2024-03-04 covers three
// days. With 4500 numbers it runs three statements, for 2000, 2000 and 500; with none it runs
// nothing.
Status PostgresStore::ReadDailyUnits(std::string_view exchange,
                                     std::span<const std::string> numbers,
                                     std::string_view first_date, std::string_view end_date,
                                     const DailyUnitsSink& add) {
  // The numbers go in as one array parameter, some thousands a statement.
  constexpr std::size_t kNumbersAStatement = 2000;
  // The keys are views into `numbers`, which saves copies and lets a value of the result be looked
  // up as it is.
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t number = 0; number < numbers.size(); ++number) index[numbers[number]] = number;
  for (std::size_t first = 0; first < numbers.size(); first += kNumbersAStatement) {
    // Builds the text form of a PostgreSQL array. Each element is quoted, so a comma, a brace or
    // the word NULL in it stays plain text; a quote or backslash gets a backslash before it, so
    // 1"2 goes in as "1\"2".
    std::string array = "{";
    for (std::size_t number = first; number < numbers.size() && number < first + kNumbersAStatement;
         ++number) {
      if (number > first) array += ',';
      array += '"';
      for (const char c : numbers[number]) {
        if (c == '"' || c == '\\') array += '\\';
        array += c;
      }
      array += '"';
    }
    array += '}';
    Result result;
    if (Status status = session_.Run(
            "SELECT calling_number, to_char(call_start, 'YYYY-MM-DD'), sum(units) FROM calls "
            "WHERE calling_number = ANY($1::text[]) AND exchange = $4 AND "
            "call_start >= $2::timestamp AND call_start < $3::timestamp GROUP BY 1, 2",
            {array, first_date, end_date, exchange}, PGRES_TUPLES_OK,
            "cannot read the calls of the days before", &result);
        !status.ok()) {
      return status;
    }
    for (int row = 0; row < session_.pq().ntuples(result.get()); ++row) {
      const auto number = index.find(session_.Value(result.get(), row, 0));
      if (number == index.end()) continue;
      add(number->second, session_.Value(result.get(), row, 1),
          std::stoull(std::string(session_.Value(result.get(), row, 2))));
    }
  }
  return Status::Ok();
}

// Saves all the flags or none, in a transaction of its own, so it must not be called while a load
// is open. `added` tells for each flag whether it became a new row; one that updated a row, or
// changed nothing, stays false.
Status PostgresStore::SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) {
  added->assign(flags.size(), false);
  if (Status status = session_.Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  // The stores of findings take turns: each sees the rows of the last.
  Status status = session_.Run("SELECT pg_advisory_xact_lock(1986097774, 1)", {}, PGRES_TUPLES_OK,
                               "cannot lock the flags");
  for (std::size_t i = 0; status.ok() && i < flags.size(); ++i) {
    bool was_added = false;
    status = SaveFlag(flags[i], &was_added);
    (*added)[i] = was_added;
  }
  if (status.ok()) status = session_.Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot commit the flags");
  // The loop stops at the first failure. Flags added before it are rolled back with the rest, so
  // their marks in `added` are cleared too.
  if (!status.ok()) {
    Rollback();
    added->assign(flags.size(), false);
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

// Looks for the rule's earliest flag of this number from period_start up to, but not including,
// period_end. One that is there is updated if HasGrown says so and otherwise left; if there is
// none, a row is inserted. The SELECT and the write rely on the lock of SaveFlags to keep another
// store from adding the same flag in between.
Status PostgresStore::SaveFlag(const FlagRow& flag, bool* added) {
  Result found;
  if (Status status = session_.Run(
          "SELECT first_call, calls, units, duration_s FROM flags WHERE rule = $1 AND "
          "calling_number = $2 AND first_call >= $3::timestamp AND first_call < $4::timestamp "
          "ORDER BY first_call LIMIT 1",
          {flag.rule, flag.calling_number, flag.period_start, flag.period_end}, PGRES_TUPLES_OK,
          "cannot read the flags", &found);
      !status.ok()) {
    return status;
  }
  const std::string calls = std::to_string(flag.calls);
  const std::string duration = std::to_string(flag.duration_s);
  const std::string units = std::to_string(flag.units);
  if (session_.pq().ntuples(found.get()) == 1) {
    // The values are passed in the order of the SELECT: calls, units, duration. The statements
    // below have duration before units.
    if (!HasGrown(flag, std::stoull(std::string(session_.Value(found.get(), 0, 1))),
                  std::stoull(std::string(session_.Value(found.get(), 0, 2))),
                  std::stoull(std::string(session_.Value(found.get(), 0, 3))))) {
      return Status::Ok();
    }
    // A first call that moves onto another row's is left where it was.
    return session_.Run(
        "UPDATE flags SET import_id = $1, first_call = $2::timestamp, last_call = $3, calls = $4, "
        "duration_s = $5, units = $6, detail = $7 WHERE rule = $8 AND calling_number = $9 AND "
        "first_call = $10::timestamp AND ($2::timestamp = $10::timestamp OR NOT EXISTS (SELECT 1 "
        "FROM flags AS other WHERE other.rule = $8 AND other.calling_number = $9 AND "
        "other.first_call = $2::timestamp))",
        {std::to_string(flag.import_id), flag.first_call, flag.last_call, calls, duration, units,
         flag.detail, flag.rule, flag.calling_number, session_.Value(found.get(), 0, 0)},
        PGRES_COMMAND_OK, "cannot update a flag");
  }
  // The values must stand in the column order of kFlagsTable, from which the list of names is
  // made.
  if (Status status =
          session_.Run("INSERT INTO flags (" + ColumnList(kFlagsTable) +
                           ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                       {std::to_string(flag.import_id), flag.rule, flag.calling_number,
                        flag.first_call, flag.last_call, calls, duration, units, flag.detail},
                       PGRES_COMMAND_OK, "cannot add a flag");
      !status.ok()) {
    return status;
  }
  *added = true;
  return Status::Ok();
}

}  // namespace

// Loads libpq, connects and prepares the schema; `store` is set only when all three succeeded.
// Messages name the server by `shown`, not by the URI.
Status OpenPostgresStore(const std::string& uri, const StoreWaits& waits,
                         std::unique_ptr<StoreBackend>* store, const StoreNote& note,
                         StoreUse use) {
  const std::string shown = TargetForDisplay(uri);
  LibpqFunctions pq;
  if (Status loaded = LoadLibpq(&pq); !loaded.ok()) return loaded.WithContext(shown);
  // Starts without a connection but with the function that closes one, so whatever ConnectPostgres
  // puts in is closed on every path.
  Connection connection(nullptr, FinishConnection{pq.finish});
  if (Status status = ConnectPostgres(pq, uri, shown, waits, &connection); !status.ok()) {
    return status;
  }
  // The session keeps its own copy of the function table, so `pq` may end with this function.
  auto postgres = std::make_unique<PostgresStore>(pq, shown, std::move(connection), waits, use);
  // On a failure `postgres` goes out of scope, and its destructor rolls back the transaction that
  // Prepare left open before the connection is closed.
  if (Status status = postgres->Prepare(note); !status.ok()) return status;
  *store = std::move(postgres);
  return Status::Ok();
}

}  // namespace varnel
