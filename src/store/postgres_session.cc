// The session's statements, results and COPY over libpq, sent without
// blocking and waited for on the socket, the connect that waits the same
// way, the cancel of a statement that a stop cuts short, and the kinds of
// failure the server's SQLSTATEs tell.
#include "store/postgres_session.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/socket_wait.h"

namespace varnel {
namespace {

// The order of the tests counts. A lost connection outranks any SQLSTATE, and classes 08
// (connection exceptions) and 57P (server shutting down) mean the same to a caller.
Status StatusOf(std::string_view sqlstate, bool connected, std::string message) {
  if (!connected || sqlstate.starts_with("08") || sqlstate.starts_with("57P")) {
    return Status::Unavailable(std::move(message));
  }
  // lock_timeout ended the wait for another session's lock.
  if (sqlstate == "55P03") return Status::TimedOut(std::move(message));
  // Query canceled. It shares its first two characters with the shutdown codes, so the test above
  // looks for "57P" and not for "57".
  if (sqlstate == "57014") return Status::Stopped(std::move(message));
  // 42501 is a missing privilege on an object; class 28 is a login that was turned down.
  if (sqlstate == "42501" || sqlstate.starts_with("28")) {
    return Status::PermissionDenied(std::move(message));
  }
  // Disk full alone; other shortages of class 53 fall through to IOError.
  if (sqlstate == "53100") return Status::NoSpace(std::move(message));
  // Data exceptions and broken constraints: the rows are at fault, not the server.
  if (sqlstate.starts_with("22") || sqlstate.starts_with("23")) {
    return Status::BadInput(std::move(message));
  }
  return Status::IOError(std::move(message));
}

}  // namespace

// A run of blanks is held back until another character follows, so inner runs shrink to one space
// and those at either end vanish: "ERROR:  no table\n" becomes "ERROR: no table". Null gives an
// empty text.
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

// With a result, its own message and SQLSTATE are used. Without one the message is the
// connection's and there is no SQLSTATE, so the status can be just Unavailable or IOError, by
// whether the connection still stands.
Status PostgresSession::Failure(std::string_view doing, const PGresult* result) const {
  const char* reason =
      result != nullptr ? pq_.result_error_message(result) : pq_.error_message(connection_.get());
  const char* sqlstate =
      result != nullptr ? pq_.result_error_field(result, PG_DIAG_SQLSTATE) : nullptr;
  return StatusOf(sqlstate != nullptr ? sqlstate : "",
                  pq_.status(connection_.get()) == CONNECTION_OK,
                  name_ + ": " + std::string(doing) + ": " + OneLine(reason));
}

Status ConnectPostgres(const LibpqFunctions& pq, const std::string& uri, const std::string& shown,
                       const StoreWaits& waits, Connection* connection) {
  // The final 1 in the call lets dbname hold a whole connection URI. client_encoding comes after
  // it because later keywords override what the URI sets, so text arrives as UTF-8 whatever the
  // URI says.
  const char* const keywords[] = {"dbname", "client_encoding", nullptr};
  const char* const values[] = {uri.c_str(), "UTF8", nullptr};
  Connection started(pq.connect_start_params(keywords, values, 1), FinishConnection{pq.finish});
  if (started == nullptr) return Status::IOError(shown + ": cannot connect: out of memory");
  // One wait spans the whole connect, so the time limit covers all its polls together and does not
  // start again with each.
  StoreWait wait(waits, "the server at " + shown + " to answer", waits.connect_timeout_s);
  // As libpq asks: at first as though the last poll said it would write.
  PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
  while (polled != PGRES_POLLING_OK) {
    // The status is tested as well as the poll, since libpq can hand back a connection that had
    // failed before the first poll.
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
    // The socket is asked for on each pass because libpq may change to another one between polls,
    // as when it tries a further address. A wait that ends with nothing ready leads back to Check,
    // not to a poll, which could block.
    const platform::SocketReady ready =
        platform::WaitForSocket(pq.socket(started.get()), polled == PGRES_POLLING_READING,
                                polled == PGRES_POLLING_WRITING, wait.Left(kWaitStep));
    if (ready.readable || ready.writable) polled = pq.connect_poll(started.get());
  }
  // Everything after this relies on nonblocking mode: in it, libpq reports that a send has to wait
  // instead of blocking inside the call.
  if (pq.set_nonblocking(started.get(), 1) != 0) {
    return Status::IOError(shown + ": cannot connect: " + OneLine(pq.error_message(started.get())));
  }
  *connection = std::move(started);
  return Status::Ok();
}

Status PostgresSession::Run(std::string_view sql,
                            std::initializer_list<std::string_view> parameters,
                            ExecStatusType expected, std::string_view doing, Result* kept,
                            std::string_view waits_for) {
  // After a cancel or an abandoned commit the connection may still owe answers to the old
  // statement, so nothing more is sent on it.
  if (broken_) return Stopped(doing);
  // libpq wants strings that end in NUL, which a view need not. The copies are all made before
  // their pointers are taken, as a growing vector would move them.
  std::vector<std::string> texts(parameters.begin(), parameters.end());
  std::vector<const char*> values;
  for (const std::string& text : texts) values.push_back(text.c_str());
  const std::string statement(sql);
  // Without parameters the statement goes as text, which may hold several.
  const int sent = values.empty() ? pq_.send_query(connection_.get(), statement.c_str())
                                  : pq_.send_query_params(connection_.get(), statement.c_str(),
                                                          static_cast<int>(values.size()), nullptr,
                                                          values.data(), nullptr, nullptr, 0);
  if (sent != 1) return Failure(doing);
  Result result;
  // The test is for the exact text: a COMMIT spelt otherwise, or sent along with other statements,
  // would be cancelled on a stop like any statement.
  if (Status status = Await(doing, waits_for, &result, sql == "COMMIT"); !status.ok()) {
    return status;
  }
  if (result == nullptr) return Failure(doing);
  // Where the text holds several statements, Await hands over the first failure or else the first
  // result, so `expected` describes the first statement.
  if (pq_.result_status(result.get()) != expected) return Failure(doing, result.get());
  if (kept != nullptr) *kept = std::move(result);
  return Status::Ok();
}

Status PostgresSession::Execute(std::string_view sql, std::string_view doing,
                                std::string_view waits_for) {
  return Run(sql, {}, PGRES_COMMAND_OK, doing, nullptr, waits_for);
}

// Success leaves the connection taking rows: PutCopy and then EndCopy must follow before another
// statement can run.
Status PostgresSession::StartCopy(std::string_view sql, std::string_view doing,
                                  std::string_view waits_for) {
  return Run(sql, {}, PGRES_COPY_IN, doing, nullptr, waits_for);
}

Status PostgresSession::PutCopy(std::string_view data, std::string_view doing) {
  if (data.empty()) return Status::Ok();
  if (broken_) return Stopped(doing);
  StoreWait wait(waits_, "the server at " + name_ + " to take the rows", std::nullopt);
  // 0 means that libpq had no room and took none of the data, so the same call is made again after
  // a pause. `data` may end in the middle of a row; the server joins the pieces.
  for (;;) {
    const int put =
        pq_.put_copy_data(connection_.get(), data.data(), static_cast<int>(data.size()));
    if (put < 0) return Failure(doing);
    if (put == 1) break;
    if (Status status = Pause(wait, true, doing); !status.ok()) return status;
  }
  // What libpq holds is sent before more is made, so that a server that
  // takes nothing does not have the whole file piled up here.
  return Drain(wait, doing);
}

// A null `error` completes the COPY. Any other text makes the server fail it, so the call then
// returns a failure even though all went as asked.
Status PostgresSession::EndCopy(const char* error, std::string_view doing, CopyEnd* end,
                                std::string_view waits_for) {
  if (broken_) return Stopped(doing);
  StoreWait wait(waits_, "the server at " + name_ + " to take the rows", std::nullopt);
  for (;;) {
    const int put = pq_.put_copy_end(connection_.get(), error);
    if (put < 0) return Failure(doing);
    if (put == 1) break;
    if (Status status = Pause(wait, true, doing); !status.ok()) return status;
  }
  Result result;
  if (Status status = Await(doing, waits_for, &result); !status.ok()) return status;
  if (result == nullptr || pq_.result_status(result.get()) != PGRES_COMMAND_OK) {
    const char* sqlstate =
        result != nullptr ? pq_.result_error_field(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // Kept apart from the Status, which merges many codes into one kind, for a caller that must
    // tell them apart.
    if (end != nullptr && sqlstate != nullptr) end->sqlstate = sqlstate;
    return Failure(doing, result.get());
  }
  if (end != nullptr) end->rows = std::strtoull(pq_.cmd_tuples(result.get()), nullptr, 10);
  return Status::Ok();
}

// The last argument of get_copy_data asks it not to block: 0 means no whole row has come yet, -1
// the end of the rows, -2 an error, and a positive number the length of the row.
Status PostgresSession::CopyOut(std::string_view sql, std::string_view doing,
                                const std::function<Status(std::string_view row)>& take) {
  if (Status status = Run(sql, {}, PGRES_COPY_OUT, doing); !status.ok()) return status;
  StoreWait wait(waits_, "the server at " + name_ + " to send the rows", std::nullopt);
  for (;;) {
    char* row = nullptr;
    const int got = pq_.get_copy_data(connection_.get(), &row, 1);
    if (got > 0) {
      // The row is in memory libpq allocated, freed right after the call, so `take` must copy
      // whatever it wants to keep.
      Status taken = take({row, static_cast<std::size_t>(got)});
      pq_.freemem(row);
      if (!taken.ok()) {
        // The rows still coming are not wanted, nor is the connection.
        Cancel();
        return taken;
      }
      continue;
    }
    if (got == -2) return Failure(doing);
    if (got == -1) break;
    if (Status status = Pause(wait, false, doing); !status.ok()) return status;
  }
  // The end of the rows does not yet mean success: the server's verdict on the COPY is a result of
  // its own, still to be collected.
  Result result;
  if (Status status = Await(doing, {}, &result); !status.ok()) return status;
  if (result == nullptr || pq_.result_status(result.get()) != PGRES_COMMAND_OK) {
    return Failure(doing, result.get());
  }
  return Status::Ok();
}

// The inner loop sends what is queued and reads until a result can be had without blocking; the
// outer one collects results until libpq gives null. It has to go that far, as libpq takes no new
// statement before then.
Status PostgresSession::Await(std::string_view doing, std::string_view waits_for, Result* kept,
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
      // Waits for room to write just while something is queued. An idle socket is nearly always
      // writable, so asking for it regardless would turn the wait into a busy loop.
      const Status paused = Pause(wait, flushed == 1, doing, may_commit);
      if (paused.IsStopped() && may_commit) {
        // The server may have committed already, which no cancel undoes;
        // and a commit rarely takes long.
        const auto now = std::chrono::steady_clock::now();
        if (!stopped_at) stopped_at = now;
        // For one second after the stop was first seen the answer is still awaited. The socket is
        // read here directly because Pause returns at its check, before reading, once a stop is
        // set.
        if (now - *stopped_at < std::chrono::seconds(1)) {
          platform::WaitForSocket(pq_.socket(connection_.get()), true, flushed == 1, kWaitStep);
          if (pq_.consume_input(connection_.get()) == 0) return Failure(doing);
          continue;
        }
        broken_ = true;
        return Status::Stopped(name_ + ": " + std::string(doing) +
                               ": stopped before the server answered; the file's load may be in");
      }
      if (!paused.ok()) return paused;
    }
    Result next = Held(pq_.get_result(connection_.get()));
    if (next == nullptr) break;
    // A COPY must return at this point: asked again while rows are due, get_result would report
    // the COPY once more and not reach null.
    const ExecStatusType status = pq_.result_status(next.get());
    // The rows go next; the COPY's own result comes once they are all sent.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) {
      *kept = std::move(next);
      return Status::Ok();
    }
    const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
    // The first failure replaces an earlier success and is not itself replaced. Results of ok,
    // failed keep the second; ok, ok keep the first.
    if (first == nullptr || (failed && !first_failed)) {
      first = std::move(next);
      first_failed = failed;
    }
  }
  *kept = std::move(first);
  return Status::Ok();
}

// Waits one step at most, so that a stop is noticed soon. Ok does not mean that the socket became
// ready; callers try their libpq call again and come back if need be.
Status PostgresSession::Pause(StoreWait& wait, bool write, std::string_view doing,
                              bool may_commit) {
  if (Status status = wait.Check(); !status.ok()) {
    if (status.IsStopped() && !may_commit) Cancel();
    return status.WithContext(name_ + ": " + std::string(doing));
  }
  // Reading goes on even while writing: a server blocked on sending a notice or an error would
  // otherwise stop taking rows, and both sides would wait.
  const platform::SocketReady ready =
      platform::WaitForSocket(pq_.socket(connection_.get()), true, write, kWaitStep);
  if (ready.readable && pq_.consume_input(connection_.get()) == 0) return Failure(doing);
  return Status::Ok();
}

Status PostgresSession::Drain(StoreWait& wait, std::string_view doing) {
  for (;;) {
    const int flushed = pq_.flush(connection_.get());
    if (flushed < 0) return Failure(doing);
    if (flushed == 0) return Status::Ok();
    if (Status status = Pause(wait, true, doing); !status.ok()) return status;
  }
}

void PostgresSession::Cancel() {
  // Set before anything can return, so the session is closed to further statements even if no
  // cancel can be made.
  broken_ = true;
  PGcancel* cancel = pq_.get_cancel(connection_.get());
  if (cancel == nullptr) return;
  // The cancel goes over a connection of its own and waits for the server
  // to close it, which a server that hangs never does: it is sent from a
  // thread of its own, and waited for a second at most.
  auto sent = std::make_shared<std::promise<void>>();
  // The thread may outlive this call and the session, so it holds copies of the function table and
  // of the shared promise, and frees the cancel object itself. A future from a promise, unlike one
  // from std::async, does not block when destroyed.
  std::future<void> done = sent->get_future();
  std::thread([pq = pq_, cancel, sent] {
    char reason[256];
    pq.cancel(cancel, reason, sizeof reason);
    pq.free_cancel(cancel);
    sent->set_value();
  }).detach();
  done.wait_for(std::chrono::seconds(1));
}

}  // namespace varnel
