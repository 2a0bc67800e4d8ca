// The session's statements, results and COPY over libpq, and the kinds of
// failure the server's SQLSTATEs tell.
#include "store/postgres_session.h"

#include <cstdlib>
#include <vector>

namespace varnel {
namespace {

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

}  // namespace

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

Status PostgresSession::Failure(std::string_view doing, const PGresult* result) const {
  const char* reason =
      result != nullptr ? pq_.result_error_message(result) : pq_.error_message(connection_.get());
  const char* sqlstate =
      result != nullptr ? pq_.result_error_field(result, PG_DIAG_SQLSTATE) : nullptr;
  return StatusOf(sqlstate != nullptr ? sqlstate : "",
                  pq_.status(connection_.get()) == CONNECTION_OK,
                  name_ + ": " + std::string(doing) + ": " + OneLine(reason));
}

Status PostgresSession::Run(std::string_view sql,
                            std::initializer_list<std::string_view> parameters,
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

Status PostgresSession::Execute(std::string_view sql, std::string_view doing) {
  const std::string statements(sql);
  Result result = Held(pq_.exec(connection_.get(), statements.c_str()));
  if (result == nullptr || pq_.result_status(result.get()) != PGRES_COMMAND_OK) {
    return Failure(doing, result.get());
  }
  return Status::Ok();
}

Status PostgresSession::StartCopy(std::string_view sql, std::string_view doing) {
  return Run(sql, {}, PGRES_COPY_IN, doing);
}

Status PostgresSession::PutCopy(std::string_view data, std::string_view doing) {
  if (data.empty()) return Status::Ok();
  if (pq_.put_copy_data(connection_.get(), data.data(), static_cast<int>(data.size())) != 1) {
    return Failure(doing);
  }
  return Status::Ok();
}

Status PostgresSession::EndCopy(const char* error, std::string_view doing, CopyEnd* end) {
  Status status;
  if (pq_.put_copy_end(connection_.get(), error) != 1) status = Failure(doing);
  while (Result result = Held(pq_.get_result(connection_.get()))) {
    if (!status.ok()) continue;
    if (pq_.result_status(result.get()) != PGRES_COMMAND_OK) {
      status = Failure(doing, result.get());
      const char* sqlstate = pq_.result_error_field(result.get(), PG_DIAG_SQLSTATE);
      if (end != nullptr && sqlstate != nullptr) end->sqlstate = sqlstate;
    } else if (end != nullptr) {
      end->rows = std::strtoull(pq_.cmd_tuples(result.get()), nullptr, 10);
    }
  }
  return status;
}

}  // namespace varnel
