// The PostgreSQL backend: the schema created or checked under a lock, each
// file's load in one transaction, and its calls sent through COPY.
#include "store/postgres_store.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/libpq_functions.h"
#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/store_target.h"

namespace varnel {
namespace {

struct FinishConnection {
  decltype(&PQfinish) finish;
  void operator()(PGconn* connection) const { finish(connection); }
};
struct ClearResult {
  decltype(&PQclear) clear;
  void operator()(PGresult* result) const { clear(result); }
};
using Connection = std::unique_ptr<PGconn, FinishConnection>;
using Result = std::unique_ptr<PGresult, ClearResult>;

// COPY data goes to the server in pieces of about this size.
constexpr std::size_t kCopyChunk = 256 * 1024;

// The schema is created under a lock of its own, apart from the locks that
// keep two loaders of one file name apart.
constexpr std::string_view kLockSchema = "SELECT pg_advisory_xact_lock(1986097774, 0)";

// A failure of the kind the server's SQLSTATE tells, or of a server that
// cannot be reached when the connection is lost.
Status StatusOf(std::string_view sqlstate, bool connected, std::string message) {
  if (!connected || sqlstate.starts_with("08") || sqlstate.starts_with("57P")) {
    return Status::Unavailable(std::move(message));
  }
  if (sqlstate == "42501" || sqlstate.starts_with("28")) {
    return Status::PermissionDenied(std::move(message));
  }
  if (sqlstate == "53100") return Status::NoSpace(std::move(message));
  if (sqlstate.starts_with("22") || sqlstate.starts_with("23")) {
    return Status::BadInput(std::move(message));
  }
  return Status::IOError(std::move(message));
}

// libpq's messages end in a line feed and may run over several lines.
std::string OneLine(const char* message) {
  std::string text;
  bool space = false;
  for (const char* c = message == nullptr ? "" : message; *c != '\0'; ++c) {
    if (*c == '\n' || *c == '\t' || *c == ' ') {
      space = !text.empty();
      continue;
    }
    if (space) text += ' ';
    space = false;
    text += *c;
  }
  return text;
}

class PostgresStore final : public StoreBackend {
 public:
  PostgresStore(const LibpqFunctions& pq, std::string name, Connection connection)
      : pq_(pq), name_(std::move(name)), connection_(std::move(connection)) {}
  ~PostgresStore() override { Rollback(); }

  Status Prepare();

  RowFormat row_format() const override { return RowFormat::kCopyText; }
  std::string_view target_name() const override { return name_; }

  Status Begin(std::string_view file_name) override;
  Status FindImports(std::string_view file_name, std::uint64_t file_size,
                     std::vector<ImportRow>* imports) override;
  Status AddImport(ImportRow* import, bool* added) override;
  Status StartSection(std::string_view tag) override;
  Status AddCall(std::uint64_t offset, std::string_view columns) override;
  Status Commit(std::uint64_t records) override;
  void Rollback() override;

  Status ReadDailyUnits(std::span<const std::string> numbers, std::string_view first_date,
                        std::string_view end_date, const DailyUnitsSink& add) override;
  Status SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) override;

 private:
  Status SaveFlag(const FlagRow& flag, bool* added);

  Status Failure(std::string_view doing, const PGresult* result = nullptr) const {
    const char* reason =
        result != nullptr ? pq_.result_error_message(result) : pq_.error_message(connection_.get());
    const char* sqlstate =
        result != nullptr ? pq_.result_error_field(result, PG_DIAG_SQLSTATE) : nullptr;
    return StatusOf(sqlstate != nullptr ? sqlstate : "",
                    pq_.status(connection_.get()) == CONNECTION_OK,
                    name_ + ": " + std::string(doing) + ": " + OneLine(reason));
  }
  // Runs a statement with text parameters; a result of another status than
  // `expected` is a failure.
  Status Run(std::string_view sql, std::initializer_list<std::string_view> parameters,
             ExecStatusType expected, std::string_view doing, Result* kept = nullptr);
  Status CheckShape(const TableShape& table);
  Status Flush();
  Status EndCopy(const char* error);

  // A result of the connection's, cleared when it goes.
  Result Held(PGresult* result) const { return Result(result, ClearResult{pq_.clear}); }

  LibpqFunctions pq_;
  std::string name_;
  Connection connection_;
  bool in_transaction_ = false;
  bool copying_ = false;
  std::string file_prefix_;    // import_id and source_file of every row
  std::string section_field_;  // section_tag of the rows to come
  std::string copy_data_;
};

Status PostgresStore::Run(std::string_view sql, std::initializer_list<std::string_view> parameters,
                          ExecStatusType expected, std::string_view doing, Result* kept) {
  std::vector<std::string> texts(parameters.begin(), parameters.end());
  std::vector<const char*> values;
  for (const std::string& text : texts) values.push_back(text.c_str());
  const std::string statement(sql);
  Result result =
      Held(pq_.exec_params(connection_.get(), statement.c_str(), static_cast<int>(values.size()),
                           nullptr, values.data(), nullptr, nullptr, 0));
  if (result == nullptr) return Failure(doing);
  if (pq_.result_status(result.get()) != expected) return Failure(doing, result.get());
  if (kept != nullptr) *kept = std::move(result);
  return Status::Ok();
}

Status PostgresStore::CheckShape(const TableShape& table) {
  const std::span<const ColumnShape> columns = table.columns;
  Result result;
  if (Status status =
          Run("SELECT column_name, data_type FROM information_schema.columns "
              "WHERE table_schema = current_schema() AND table_name = $1 ORDER BY ordinal_position",
              {table.name}, PGRES_TUPLES_OK, "cannot read the tables", &result);
      !status.ok()) {
    return status;
  }
  bool same = static_cast<std::size_t>(pq_.ntuples(result.get())) == columns.size();
  for (std::size_t i = 0; same && i < columns.size(); ++i) {
    const int row = static_cast<int>(i);
    same = pq_.get_value(result.get(), row, 0) == columns[i].name &&
           pq_.get_value(result.get(), row, 1) == kPostgresDialect.TypeName(columns[i].type);
  }
  if (!same) {
    return Status::Refused(name_ + ": table " + std::string(table.name) +
                           " has another shape than varnel's; the database is left as it is");
  }
  return Status::Ok();
}

Status PostgresStore::Prepare() {
  if (pq_.set_client_encoding(connection_.get(), "UTF8") != 0) {
    return Failure("cannot set the client encoding");
  }
  if (Status status = Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  if (Status status = Run(kLockSchema, {}, PGRES_TUPLES_OK, "cannot lock the schema");
      !status.ok()) {
    return status;
  }
  // Whether varnel_schema, then each of kTables, is there.
  std::string find = "SELECT to_regclass('varnel_schema') IS NOT NULL";
  for (const TableShape& table : kTables) {
    find += ", to_regclass('" + std::string(table.name) + "') IS NOT NULL";
  }
  Result found;
  if (Status status = Run(find, {}, PGRES_TUPLES_OK, "cannot read the tables", &found);
      !status.ok()) {
    return status;
  }
  const auto exists = [&](std::size_t column) {
    return std::string_view(pq_.get_value(found.get(), 0, static_cast<int>(column))) == "t";
  };
  if (!exists(0)) {
    for (std::size_t i = 0; i < kTables.size(); ++i) {
      if (exists(i + 1)) {
        return Status::Refused(name_ + ": holds a table " + std::string(kTables[i].name) +
                               " that varnel did not make; the database is left as it is");
      }
    }
    const std::string create = PostgresCreateSchema();
    Result result = Held(pq_.exec(connection_.get(), create.c_str()));
    if (result == nullptr || pq_.result_status(result.get()) != PGRES_COMMAND_OK) {
      return Failure("cannot create the tables", result.get());
    }
  } else {
    Result version;
    if (Status status = Run("SELECT version FROM varnel_schema", {}, PGRES_TUPLES_OK,
                            "cannot read the schema version", &version);
        !status.ok()) {
      return status;
    }
    const std::string found_version =
        pq_.ntuples(version.get()) == 1 ? pq_.get_value(version.get(), 0, 0) : "none";
    if (found_version != std::to_string(kSchemaVersion)) {
      return Status::Refused(name_ + ": schema version " + found_version +
                             ", where varnel knows version " + std::to_string(kSchemaVersion) +
                             "; the database is left as it is");
    }
    for (const TableShape& table : kTables) {
      if (Status status = CheckShape(table); !status.ok()) return status;
    }
  }
  if (Status status = Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot create the tables");
      !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

Status PostgresStore::Begin(std::string_view file_name) {
  if (Status status = Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  // Loaders of the same name take turns; each decides on what the last one
  // committed.
  return Run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {file_name}, PGRES_TUPLES_OK,
             "cannot lock the file's imports");
}

Status PostgresStore::FindImports(std::string_view file_name, std::uint64_t file_size,
                                  std::vector<ImportRow>* imports) {
  Result result;
  if (Status status =
          Run("SELECT import_id, file_name, file_size, content_sha256, options FROM imports "
              "WHERE file_name = $1 OR file_size = $2",
              {file_name, std::to_string(file_size)}, PGRES_TUPLES_OK, "cannot read the imports",
              &result);
      !status.ok()) {
    return status;
  }
  for (int row = 0; row < pq_.ntuples(result.get()); ++row) {
    ImportRow import;
    import.import_id = std::stoll(pq_.get_value(result.get(), row, 0));
    import.file_name = pq_.get_value(result.get(), row, 1);
    import.file_size = std::stoull(pq_.get_value(result.get(), row, 2));
    import.content_sha256 = pq_.get_value(result.get(), row, 3);
    import.options = pq_.get_value(result.get(), row, 4);
    imports->push_back(std::move(import));
  }
  return Status::Ok();
}

Status PostgresStore::AddImport(ImportRow* import, bool* added) {
  Result result;
  if (Status status = Run("INSERT INTO imports (file_name, file_size, content_sha256, options) "
                          "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING RETURNING import_id",
                          {import->file_name, std::to_string(import->file_size),
                           import->content_sha256, import->options},
                          PGRES_TUPLES_OK, "cannot add the import", &result);
      !status.ok()) {
    return status;
  }
  *added = pq_.ntuples(result.get()) == 1;
  if (!*added) return Status::Ok();
  import->import_id = std::stoll(pq_.get_value(result.get(), 0, 0));
  const std::string copy = "COPY calls (" + ColumnList(kCallsTable) + ") FROM STDIN";
  if (Status status = Run(copy, {}, PGRES_COPY_IN, "cannot start copying"); !status.ok()) {
    return status;
  }
  copying_ = true;
  file_prefix_ = std::to_string(import->import_id) + '\t';
  AppendCopyText(import->file_name, file_prefix_);
  file_prefix_ += '\t';
  static_cast<void>(StartSection(""));  // until a section is named
  copy_data_.clear();
  return Status::Ok();
}

Status PostgresStore::StartSection(std::string_view tag) {
  section_field_.clear();
  AppendCopyText(tag, section_field_);
  section_field_ += '\t';
  return Status::Ok();
}

Status PostgresStore::AddCall(std::uint64_t, std::string_view columns) {
  // The encoder's text opens with record_offset; in table order the section's
  // tag comes between it and the record's own columns.
  const std::size_t offset_end = columns.find('\t') + 1;
  copy_data_.append(file_prefix_)
      .append(columns.data(), offset_end)
      .append(section_field_)
      .append(columns.data() + offset_end, columns.size() - offset_end);
  if (copy_data_.size() >= kCopyChunk) return Flush();
  return Status::Ok();
}

Status PostgresStore::Flush() {
  if (copy_data_.empty()) return Status::Ok();
  if (pq_.put_copy_data(connection_.get(), copy_data_.data(),
                        static_cast<int>(copy_data_.size())) != 1) {
    return Failure("cannot copy the calls");
  }
  copy_data_.clear();
  return Status::Ok();
}

// Ends the COPY, with `error` aborting it, and reads its result.
Status PostgresStore::EndCopy(const char* error) {
  copying_ = false;
  Status status;
  if (pq_.put_copy_end(connection_.get(), error) != 1) status = Failure("cannot copy the calls");
  while (Result result = Held(pq_.get_result(connection_.get()))) {
    if (pq_.result_status(result.get()) != PGRES_COMMAND_OK && status.ok()) {
      status = Failure("cannot copy the calls", result.get());
    }
  }
  return status;
}

Status PostgresStore::Commit(std::uint64_t records) {
  if (copying_) {
    if (Status status = Flush(); !status.ok()) return status;
    if (Status status = EndCopy(nullptr); !status.ok()) return status;
  }
  if (Status status =
          Run("UPDATE imports SET records = $1 WHERE import_id = $2",
              {std::to_string(records), file_prefix_.substr(0, file_prefix_.find('\t'))},
              PGRES_COMMAND_OK, "cannot count the import");
      !status.ok()) {
    return status;
  }
  if (Status status = Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot commit"); !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

void PostgresStore::Rollback() {
  if (copying_) static_cast<void>(EndCopy("the load was rolled back"));
  copy_data_.clear();
  if (!in_transaction_) return;
  in_transaction_ = false;
  pq_.clear(pq_.exec(connection_.get(), "ROLLBACK"));
}

Status PostgresStore::ReadDailyUnits(std::span<const std::string> numbers,
                                     std::string_view first_date, std::string_view end_date,
                                     const DailyUnitsSink& add) {
  // The numbers go in as one array parameter, some thousands a statement.
  constexpr std::size_t kNumbersAStatement = 2000;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t number = 0; number < numbers.size(); ++number) index[numbers[number]] = number;
  for (std::size_t first = 0; first < numbers.size(); first += kNumbersAStatement) {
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
    if (Status status =
            Run("SELECT calling_number, to_char(call_start, 'YYYY-MM-DD'), sum(units) FROM calls "
                "WHERE calling_number = ANY($1::text[]) AND call_start >= $2::timestamp AND "
                "call_start < $3::timestamp GROUP BY 1, 2",
                {array, first_date, end_date}, PGRES_TUPLES_OK,
                "cannot read the calls of the days before", &result);
        !status.ok()) {
      return status;
    }
    for (int row = 0; row < pq_.ntuples(result.get()); ++row) {
      const auto number = index.find(pq_.get_value(result.get(), row, 0));
      if (number == index.end()) continue;
      add(number->second, pq_.get_value(result.get(), row, 1),
          std::stoull(pq_.get_value(result.get(), row, 2)));
    }
  }
  return Status::Ok();
}

Status PostgresStore::SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) {
  added->assign(flags.size(), false);
  if (Status status = Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  // The stores of findings take turns: each sees the rows of the last, and
  // the table is made once.
  Status status = Run("SELECT pg_advisory_xact_lock(1986097774, 1)", {}, PGRES_TUPLES_OK,
                      "cannot lock the flags");
  Result found;
  if (status.ok()) {
    status = Run("SELECT to_regclass($1) IS NOT NULL", {kFlagsTable.name}, PGRES_TUPLES_OK,
                 "cannot read the tables", &found);
  }
  // Made here rather than IF NOT EXISTS, which would tell the server's log
  // and the screen of every later store that it is there.
  if (status.ok() && std::string_view(pq_.get_value(found.get(), 0, 0)) != "t") {
    const std::string create = CreateTableIfMissing(kPostgresDialect, kFlagsTable);
    Result created = Held(pq_.exec(connection_.get(), create.c_str()));
    if (created == nullptr || pq_.result_status(created.get()) != PGRES_COMMAND_OK) {
      status = Failure("cannot make the flags table", created.get());
    }
  }
  if (status.ok()) status = CheckShape(kFlagsTable);
  for (std::size_t i = 0; status.ok() && i < flags.size(); ++i) {
    bool was_added = false;
    status = SaveFlag(flags[i], &was_added);
    (*added)[i] = was_added;
  }
  if (status.ok()) status = Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot commit the flags");
  if (!status.ok()) {
    Rollback();
    added->assign(flags.size(), false);
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

Status PostgresStore::SaveFlag(const FlagRow& flag, bool* added) {
  Result found;
  if (Status status =
          Run("SELECT first_call, calls, units, duration_s FROM flags WHERE rule = $1 AND "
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
  if (pq_.ntuples(found.get()) == 1) {
    if (!HasGrown(flag, std::stoull(pq_.get_value(found.get(), 0, 1)),
                  std::stoull(pq_.get_value(found.get(), 0, 2)),
                  std::stoull(pq_.get_value(found.get(), 0, 3)))) {
      return Status::Ok();
    }
    // A first call that moves onto another row's is left where it was.
    return Run(
        "UPDATE flags SET import_id = $1, first_call = $2::timestamp, last_call = $3, calls = $4, "
        "duration_s = $5, units = $6, detail = $7 WHERE rule = $8 AND calling_number = $9 AND "
        "first_call = $10::timestamp AND ($2::timestamp = $10::timestamp OR NOT EXISTS (SELECT 1 "
        "FROM flags AS other WHERE other.rule = $8 AND other.calling_number = $9 AND "
        "other.first_call = $2::timestamp))",
        {std::to_string(flag.import_id), flag.first_call, flag.last_call, calls, duration, units,
         flag.detail, flag.rule, flag.calling_number, pq_.get_value(found.get(), 0, 0)},
        PGRES_COMMAND_OK, "cannot update a flag");
  }
  if (Status status = Run("INSERT INTO flags (" + ColumnList(kFlagsTable) +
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

Status OpenPostgresStore(const std::string& uri, std::unique_ptr<StoreBackend>* store) {
  const std::string shown = TargetForDisplay(uri);
  LibpqFunctions pq;
  if (Status loaded = LoadLibpq(&pq); !loaded.ok()) return loaded.WithContext(shown);
  Connection connection(pq.connectdb(uri.c_str()), FinishConnection{pq.finish});
  if (connection == nullptr) return Status::IOError(shown + ": cannot connect: out of memory");
  if (pq.status(connection.get()) != CONNECTION_OK) {
    return Status::Unavailable(shown +
                               ": cannot connect: " + OneLine(pq.error_message(connection.get())));
  }
  auto postgres = std::make_unique<PostgresStore>(pq, shown, std::move(connection));
  if (Status status = postgres->Prepare(); !status.ok()) return status;
  *store = std::move(postgres);
  return Status::Ok();
}

}  // namespace varnel
