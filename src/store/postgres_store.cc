#include "store/postgres_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/socket_wait.h"
#include "store/libpq_functions.h"
#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/store_target.h"
#include "store/store_waits.h"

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
  // lock_timeout ended the wait for another session's lock.
  if (sqlstate == "55P03") return Status::TimedOut(std::move(message));
  if (sqlstate == "57014") return Status::Stopped(std::move(message));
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
  PostgresStore(const LibpqFunctions& pq, std::string name, Connection connection, StoreWaits waits)
      : pq_(pq),
        name_(std::move(name)),
        connection_(std::move(connection)),
        waits_(std::move(waits)) {}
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

 private:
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
  // `expected` is a failure. `waits_for` names what the statement may wait
  // for, for the line told after a second of waiting.
  Status Run(std::string_view sql, std::initializer_list<std::string_view> parameters,
             ExecStatusType expected, std::string_view doing, std::string_view waits_for,
             Result* kept = nullptr);
  // Waits until what was sent has reached the server and its results are in,
  // and keeps the first of them, or the first that failed; a COPY's start is
  // kept at once. A stop ends the wait and cancels the statement, unless it
  // may have committed: a COMMIT is given a second more to end.
  Status Await(std::string_view doing, std::string_view waits_for, Result* kept,
               bool may_commit = false);
  // One short wait on the connection's socket for input, and for room to
  // write when `write`; the input that came is read.
  Status Pause(StoreWait& wait, bool write, std::string_view doing);
  // Sends what libpq holds, waiting for room as long as it takes.
  Status Drain(StoreWait& wait, std::string_view doing);
  // Asks the server to end the running statement; nothing more goes over
  // the connection after.
  void Cancel();
  Status CheckShape(const TableShape& table);
  Status Flush();
  Status EndCopy(const char* error);
  bool StopRequested() const { return waits_.stop_requested && waits_.stop_requested(); }
  std::string TablesLocked() const {
    return "a lock on the tables of " + name_ + " held by another session";
  }
  std::string Waiting(std::string_view what) const {
    return what.empty() ? "an answer from " + name_ : std::string(what);
  }

  // A result of the connection's, cleared when it goes.
  Result Held(PGresult* result) const { return Result(result, ClearResult{pq_.clear}); }

  LibpqFunctions pq_;
  std::string name_;
  Connection connection_;
  StoreWaits waits_;
  bool broken_ = false;  // a stop cut a statement short
  bool in_transaction_ = false;
  bool copying_ = false;
  std::string file_prefix_;    // import_id and source_file of every row
  std::string section_field_;  // section_tag of the rows to come
  std::string copy_data_;
};

Status PostgresStore::Run(std::string_view sql, std::initializer_list<std::string_view> parameters,
                          ExecStatusType expected, std::string_view doing,
                          std::string_view waits_for, Result* kept) {
  if (broken_) return Status::Stopped(name_ + ": " + std::string(doing) + ": the load was stopped");
  std::vector<std::string> texts(parameters.begin(), parameters.end());
  std::vector<const char*> values;
  for (const std::string& text : texts) values.push_back(text.c_str());
  const std::string statement(sql);
  const int sent = values.empty() ? pq_.send_query(connection_.get(), statement.c_str())
                                  : pq_.send_query_params(connection_.get(), statement.c_str(),
                                                          static_cast<int>(values.size()), nullptr,
                                                          values.data(), nullptr, nullptr, 0);
  if (sent != 1) return Failure(doing);
  Result result;
  if (Status status = Await(doing, waits_for, &result, sql == "COMMIT"); !status.ok()) {
    return status;
  }
  if (result == nullptr) return Failure(doing);
  if (pq_.result_status(result.get()) != expected) return Failure(doing, result.get());
  if (kept != nullptr) *kept = std::move(result);
  return Status::Ok();
}

Status PostgresStore::Await(std::string_view doing, std::string_view waits_for, Result* kept,
                            bool may_commit) {
  StoreWait wait(waits_, Waiting(waits_for), std::nullopt);
  std::optional<std::chrono::steady_clock::time_point> stopped_at;
  Result first;
  bool first_failed = false;
  for (;;) {
    for (;;) {
      const int flushed = pq_.flush(connection_.get());
      if (flushed < 0) return Failure(doing);
      if (flushed == 0 && pq_.is_busy(connection_.get()) == 0) break;
      Status paused = Pause(wait, flushed == 1, doing);
      if (paused.IsStopped() && may_commit) {
        // The server may have committed already: cancelling could not undo
        // it, and a commit rarely takes long.
        const auto now = std::chrono::steady_clock::now();
        if (!stopped_at) stopped_at = now;
        if (now - *stopped_at < std::chrono::seconds(1)) {
          platform::WaitForSocket(pq_.socket(connection_.get()), true, flushed == 1, kWaitStep);
          if (pq_.consume_input(connection_.get()) == 0) return Failure(doing);
          continue;
        }
        broken_ = true;
        return Status::Stopped(name_ + ": " + std::string(doing) +
                               ": stopped before the server answered; the file's load may be in");
      }
      if (paused.IsStopped()) Cancel();
      if (!paused.ok()) return paused;
    }
    Result next = Held(pq_.get_result(connection_.get()));
    if (next == nullptr) break;
    const ExecStatusType status = pq_.result_status(next.get());
    // The rows go next; the COPY's own result comes once they are all sent.
    if (status == PGRES_COPY_IN) {
      *kept = std::move(next);
      return Status::Ok();
    }
    const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
    if (first == nullptr || (failed && !first_failed)) {
      first = std::move(next);
      first_failed = failed;
    }
  }
  *kept = std::move(first);
  return Status::Ok();
}

Status PostgresStore::Pause(StoreWait& wait, bool write, std::string_view doing) {
  if (Status status = wait.Check(); !status.ok()) {
    return status.WithContext(name_ + ": " + std::string(doing));
  }
  const platform::SocketReady ready =
      platform::WaitForSocket(pq_.socket(connection_.get()), true, write, kWaitStep);
  if (ready.readable && pq_.consume_input(connection_.get()) == 0) return Failure(doing);
  return Status::Ok();
}

Status PostgresStore::Drain(StoreWait& wait, std::string_view doing) {
  for (;;) {
    const int flushed = pq_.flush(connection_.get());
    if (flushed < 0) return Failure(doing);
    if (flushed == 0) return Status::Ok();
    if (Status status = Pause(wait, true, doing); !status.ok()) {
      if (status.IsStopped()) Cancel();
      return status;
    }
  }
}

void PostgresStore::Cancel() {
  broken_ = true;
  PGcancel* cancel = pq_.get_cancel(connection_.get());
  if (cancel == nullptr) return;
  // The cancel goes over a connection of its own and waits for the server
  // to close it, which a server that hangs never does: it is sent from a
  // thread of its own, and waited for a second at most.
  auto sent = std::make_shared<std::promise<void>>();
  std::future<void> done = sent->get_future();
  std::thread([pq = pq_, cancel, sent] {
    char reason[256];
    pq.cancel(cancel, reason, sizeof reason);
    pq.free_cancel(cancel);
    sent->set_value();
  }).detach();
  done.wait_for(std::chrono::seconds(1));
}

Status PostgresStore::CheckShape(const TableShape& table) {
  const std::span<const ColumnShape> columns = table.columns;
  Result result;
  if (Status status =
          Run("SELECT column_name, data_type FROM information_schema.columns "
              "WHERE table_schema = current_schema() AND table_name = $1 ORDER BY ordinal_position",
              {table.name}, PGRES_TUPLES_OK, "cannot read the tables", "", &result);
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
  // The server ends a wait for another session's lock at the limit, and so
  // does a wait for the lock of a loader of the same file.
  const std::string lock_timeout =
      "SET lock_timeout = " +
      std::to_string(std::max<long long>(1, std::llround(waits_.lock_timeout_s * 1000)));
  if (Status status = Run(lock_timeout, {}, PGRES_COMMAND_OK, "cannot set the lock timeout", "");
      !status.ok()) {
    return status;
  }
  if (Status status = Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction", "");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  if (Status status = Run(kLockSchema, {}, PGRES_TUPLES_OK, "cannot lock the schema",
                          "the lock on the tables of " + name_ + " held by another loader");
      !status.ok()) {
    return status;
  }
  // Whether varnel_schema, then each of kTables, is there.
  std::string find = "SELECT to_regclass('varnel_schema') IS NOT NULL";
  for (const TableShape& table : kTables) {
    find += ", to_regclass('" + std::string(table.name) + "') IS NOT NULL";
  }
  Result found;
  if (Status status = Run(find, {}, PGRES_TUPLES_OK, "cannot read the tables", "", &found);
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
    if (Status status =
            Run(PostgresCreateSchema(), {}, PGRES_COMMAND_OK, "cannot create the tables", "");
        !status.ok()) {
      return status;
    }
  } else {
    Result version;
    if (Status status = Run("SELECT version FROM varnel_schema", {}, PGRES_TUPLES_OK,
                            "cannot read the schema version", "", &version);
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
  if (Status status = Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot create the tables", "");
      !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

Status PostgresStore::Begin(std::string_view file_name) {
  if (Status status = Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction", "");
      !status.ok()) {
    return status;
  }
  in_transaction_ = true;
  // Loaders of the same name take turns; each decides on what the last one
  // committed.
  return Run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {file_name}, PGRES_TUPLES_OK,
             "cannot lock the file's imports",
             "the lock on " + std::string(file_name) + " held by another loader of " + name_);
}

Status PostgresStore::FindImports(std::string_view file_name, std::uint64_t file_size,
                                  std::vector<ImportRow>* imports) {
  Result result;
  if (Status status =
          Run("SELECT import_id, file_name, file_size, content_sha256, options FROM imports "
              "WHERE file_name = $1 OR file_size = $2",
              {file_name, std::to_string(file_size)}, PGRES_TUPLES_OK, "cannot read the imports",
              TablesLocked(), &result);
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
                          PGRES_TUPLES_OK, "cannot add the import", TablesLocked(), &result);
      !status.ok()) {
    return status;
  }
  *added = pq_.ntuples(result.get()) == 1;
  if (!*added) return Status::Ok();
  import->import_id = std::stoll(pq_.get_value(result.get(), 0, 0));
  const std::string copy = "COPY calls (" + ColumnList(kCallsTable) + ") FROM STDIN";
  if (Status status = Run(copy, {}, PGRES_COPY_IN, "cannot start copying", TablesLocked());
      !status.ok()) {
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
  if (broken_) return Status::Stopped(name_ + ": cannot copy the calls: the load was stopped");
  StoreWait wait(waits_, "the server at " + name_ + " to take the calls", std::nullopt);
  for (;;) {
    const int put = pq_.put_copy_data(connection_.get(), copy_data_.data(),
                                      static_cast<int>(copy_data_.size()));
    if (put < 0) return Failure("cannot copy the calls");
    if (put == 1) break;
    if (Status status = Pause(wait, true, "cannot copy the calls"); !status.ok()) {
      if (status.IsStopped()) Cancel();
      return status;
    }
  }
  copy_data_.clear();
  // What waits in libpq's buffer is sent before more is made, so that a
  // server that takes nothing does not have the whole file piled up here.
  return Drain(wait, "cannot copy the calls");
}

// Ends the COPY, with `error` aborting it, and reads its result.
Status PostgresStore::EndCopy(const char* error) {
  copying_ = false;
  if (broken_) return Status::Stopped(name_ + ": cannot copy the calls: the load was stopped");
  StoreWait wait(waits_, "the server at " + name_ + " to take the calls", std::nullopt);
  for (;;) {
    const int put = pq_.put_copy_end(connection_.get(), error);
    if (put < 0) return Failure("cannot copy the calls");
    if (put == 1) break;
    if (Status status = Pause(wait, true, "cannot copy the calls"); !status.ok()) {
      if (status.IsStopped()) Cancel();
      return status;
    }
  }
  Result result;
  if (Status status = Await("cannot copy the calls", TablesLocked(), &result); !status.ok()) {
    return status;
  }
  if (result == nullptr || pq_.result_status(result.get()) != PGRES_COMMAND_OK) {
    return Failure("cannot copy the calls", result.get());
  }
  return Status::Ok();
}

Status PostgresStore::Commit(std::uint64_t records) {
  if (copying_) {
    if (Status status = Flush(); !status.ok()) return status;
    if (Status status = EndCopy(nullptr); !status.ok()) return status;
  }
  if (Status status =
          Run("UPDATE imports SET records = $1 WHERE import_id = $2",
              {std::to_string(records), file_prefix_.substr(0, file_prefix_.find('\t'))},
              PGRES_COMMAND_OK, "cannot count the import", TablesLocked());
      !status.ok()) {
    return status;
  }
  if (Status status = Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot commit",
                          "the server at " + name_ + " to commit");
      !status.ok()) {
    return status;
  }
  in_transaction_ = false;
  return Status::Ok();
}

void PostgresStore::Rollback() {
  copy_data_.clear();
  // After a stop the connection is closed with the transaction open, which
  // rolls it back as well, and waits for nothing.
  if (StopRequested()) broken_ = true;
  if (broken_) {
    copying_ = false;
    in_transaction_ = false;
    return;
  }
  if (copying_) static_cast<void>(EndCopy("the load was rolled back"));
  if (!in_transaction_) return;
  in_transaction_ = false;
  static_cast<void>(Run("ROLLBACK", {}, PGRES_COMMAND_OK, "cannot roll back", ""));
}

// Connects without blocking, so that the limit and a stop can end the wait
// for a server that does not answer.
Status Connect(const LibpqFunctions& pq, const std::string& uri, const std::string& shown,
               const StoreWaits& waits, Connection* connection) {
  // Texts go to the server and come back as UTF-8, whatever the URI says.
  const char* const keywords[] = {"dbname", "client_encoding", nullptr};
  const char* const values[] = {uri.c_str(), "UTF8", nullptr};
  Connection started(pq.connect_start_params(keywords, values, 1), FinishConnection{pq.finish});
  if (started == nullptr) return Status::IOError(shown + ": cannot connect: out of memory");
  StoreWait wait(waits, "the server at " + shown + " to answer", waits.connect_timeout_s);
  // As libpq asks: at first as though the last poll said it would write.
  PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
  while (polled != PGRES_POLLING_OK) {
    if (polled == PGRES_POLLING_FAILED || pq.status(started.get()) == CONNECTION_BAD) {
      return Status::Unavailable(shown +
                                 ": cannot connect: " + OneLine(pq.error_message(started.get())));
    }
    if (Status status = wait.Check(); !status.ok()) {
      if (status.IsTimedOut()) {
        return Status::TimedOut(shown + ": cannot connect: no answer within " +
                                SecondsText(waits.connect_timeout_s));
      }
      return status.WithContext(shown + ": cannot connect");
    }
    const platform::SocketReady ready =
        platform::WaitForSocket(pq.socket(started.get()), polled == PGRES_POLLING_READING,
                                polled == PGRES_POLLING_WRITING, wait.Left(kWaitStep));
    if (ready.readable || ready.writable) polled = pq.connect_poll(started.get());
  }
  if (pq.set_nonblocking(started.get(), 1) != 0) {
    return Status::IOError(shown + ": cannot connect: " + OneLine(pq.error_message(started.get())));
  }
  *connection = std::move(started);
  return Status::Ok();
}

}  // namespace

Status OpenPostgresStore(const std::string& uri, const StoreWaits& waits,
                         std::unique_ptr<StoreBackend>* store) {
  const std::string shown = TargetForDisplay(uri);
  LibpqFunctions pq;
  if (Status loaded = LoadLibpq(&pq); !loaded.ok()) return loaded.WithContext(shown);
  Connection connection(nullptr, FinishConnection{pq.finish});
  if (Status status = Connect(pq, uri, shown, waits, &connection); !status.ok()) return status;
  auto postgres = std::make_unique<PostgresStore>(pq, shown, std::move(connection), waits);
  if (Status status = postgres->Prepare(); !status.ok()) return status;
  *store = std::move(postgres);
  return Status::Ok();
}

}  // namespace varnel
