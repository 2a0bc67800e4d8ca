// A connection to a PostgreSQL server through libpq, behind small owning
// wrappers: statements, their results and COPY, each failure with the
// server's message and what was being done. Shared by the store's loads and
// its migration of old databases.
#ifndef VARNEL_STORE_POSTGRES_SESSION_H_
#define VARNEL_STORE_POSTGRES_SESSION_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/libpq_functions.h"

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

class PostgresSession {
 public:
  // `name` is the server as messages show it, with no password.
  PostgresSession(const LibpqFunctions& pq, std::string name, Connection connection)
      : pq_(pq), name_(std::move(name)), connection_(std::move(connection)) {}

  const LibpqFunctions& pq() const { return pq_; }
  PGconn* connection() const { return connection_.get(); }
  const std::string& name() const { return name_; }

  // The failure that `result` tells, or the connection's last one, with
  // what was being done: of the kind the server's SQLSTATE tells, or of a
  // server that cannot be reached when the connection is lost.
  Status Failure(std::string_view doing, const PGresult* result = nullptr) const;
  // Runs a statement with text parameters; a result of another status than
  // `expected` is a failure.
  [[nodiscard]] Status Run(std::string_view sql, std::initializer_list<std::string_view> parameters,
                           ExecStatusType expected, std::string_view doing, Result* kept = nullptr);
  // Runs statements that return no rows, without parameters.
  [[nodiscard]] Status Execute(std::string_view sql, std::string_view doing);

  // What the end of a COPY tells.
  struct CopyEnd {
    std::uint64_t rows = 0;  // copied, when it succeeded
    std::string sqlstate;    // why it failed, when it did
  };

  // COPY ... FROM STDIN: its start, its data in pieces, and its end, with
  // `error` aborting it, which reads its result.
  [[nodiscard]] Status StartCopy(std::string_view sql, std::string_view doing);
  [[nodiscard]] Status PutCopy(std::string_view data, std::string_view doing);
  [[nodiscard]] Status EndCopy(const char* error, std::string_view doing, CopyEnd* end = nullptr);

  // A result of the connection's, cleared when it goes.
  Result Held(PGresult* result) const { return Result(result, ClearResult{pq_.clear}); }
  std::string_view Value(const PGresult* result, int row, int column) const {
    return pq_.get_value(result, row, column);
  }

 private:
  LibpqFunctions pq_;
  std::string name_;
  Connection connection_;
};

}  // namespace varnel

#endif  // VARNEL_STORE_POSTGRES_SESSION_H_
