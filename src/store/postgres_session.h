// A connection to a PostgreSQL server through libpq, behind small owning
// wrappers: statements, their results and COPY, each failure with the
// server's message and what was being done. Nothing blocks in libpq: every
// wait is on the socket, in short steps that look at the stop, with a line
// after a second. Shared by the store's loads and its migration of old
// databases.
#ifndef VARNEL_STORE_POSTGRES_SESSION_H_
#define VARNEL_STORE_POSTGRES_SESSION_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/libpq_functions.h"
#include "store/store_waits.h"

namespace varnel {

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

// libpq's messages end in a line feed and may run over several lines.
std::string OneLine(const char* message);

// Connects to the server that `uri` names without blocking, so that the
// limit of `waits` and a stop end the wait for a server that does not
// answer; texts go both ways as UTF-8. `shown` names the server in messages.
[[nodiscard]] Status ConnectPostgres(const LibpqFunctions& pq, const std::string& uri,
                                     const std::string& shown, const StoreWaits& waits,
                                     Connection* connection);

class PostgresSession {
 public:
  // `name` is the server as messages show it, with no password; the
  // connection is one of ConnectPostgres.
  PostgresSession(const LibpqFunctions& pq, std::string name, Connection connection,
                  StoreWaits waits)
      : pq_(pq),
        name_(std::move(name)),
        connection_(std::move(connection)),
        waits_(std::move(waits)) {}

  const LibpqFunctions& pq() const { return pq_; }
  PGconn* connection() const { return connection_.get(); }
  const std::string& name() const { return name_; }
  const StoreWaits& waits() const { return waits_; }

  // The failure that `result` tells, or the connection's last one, with
  // what was being done: of the kind the server's SQLSTATE tells, or of a
  // server that cannot be reached when the connection is lost.
  Status Failure(std::string_view doing, const PGresult* result = nullptr) const;
  // Runs a statement with text parameters; a result of another status than
  // `expected` is a failure. `waits_for` names what the statement may wait
  // for, as the line after a second of waiting tells it; "an answer from"
  // the server when empty.
  [[nodiscard]] Status Run(std::string_view sql, std::initializer_list<std::string_view> parameters,
                           ExecStatusType expected, std::string_view doing, Result* kept = nullptr,
                           std::string_view waits_for = {});
  // Runs statements that return no rows, without parameters.
  [[nodiscard]] Status Execute(std::string_view sql, std::string_view doing,
                               std::string_view waits_for = {});

  // What the end of a COPY tells.
  struct CopyEnd {
    std::uint64_t rows = 0;  // copied, when it succeeded
    std::string sqlstate;    // why it failed, when it did
  };

  // COPY ... FROM STDIN: its start, its data in pieces, and its end, with
  // `error` aborting it, which reads its result.
  [[nodiscard]] Status StartCopy(std::string_view sql, std::string_view doing,
                                 std::string_view waits_for = {});
  [[nodiscard]] Status PutCopy(std::string_view data, std::string_view doing);
  [[nodiscard]] Status EndCopy(const char* error, std::string_view doing, CopyEnd* end = nullptr,
                               std::string_view waits_for = {});

  // COPY ... TO STDOUT: hands `take` each row as the server sends it, in
  // COPY's text format with its line end, and waits for the end. A failure
  // of `take` cancels the statement and is returned.
  [[nodiscard]] Status CopyOut(std::string_view sql, std::string_view doing,
                               const std::function<Status(std::string_view row)>& take);

  bool StopRequested() const { return waits_.stop_requested && waits_.stop_requested(); }
  // Sends nothing more: after a stop the connection is closed with what is
  // open, which the server then rolls back.
  void Abandon() { broken_ = true; }
  bool abandoned() const { return broken_; }

  // A result of the connection's, cleared when it goes.
  Result Held(PGresult* result) const { return Result(result, ClearResult{pq_.clear}); }
  std::string_view Value(const PGresult* result, int row, int column) const {
    return pq_.get_value(result, row, column);
  }

 private:
  // Sends what libpq holds and waits for the statement's results: the
  // first, or the first that failed; a COPY's start at once. A stop ends the
  // wait and cancels the statement, unless it may have committed: a COMMIT
  // is given a second more to end.
  Status Await(std::string_view doing, std::string_view waits_for, Result* kept,
               bool may_commit = false);
  // One short wait on the socket for input, and for room to write when
  // `write`; the input that came is read. A stop cancels the statement,
  // unless it `may_commit`.
  Status Pause(StoreWait& wait, bool write, std::string_view doing, bool may_commit = false);
  // Until libpq has sent all it holds.
  Status Drain(StoreWait& wait, std::string_view doing);
  // Asks the server to end the running statement, and abandons the
  // connection.
  void Cancel();
  Status Stopped(std::string_view doing) const {
    return Status::Stopped(name_ + ": " + std::string(doing) + ": the load was stopped");
  }
  std::string Waiting(std::string_view what) const {
    return what.empty() ? "an answer from " + name_ : std::string(what);
  }

  LibpqFunctions pq_;
  std::string name_;
  Connection connection_;
  StoreWaits waits_;
  bool broken_ = false;
};

}  // namespace varnel

#endif  // VARNEL_STORE_POSTGRES_SESSION_H_
