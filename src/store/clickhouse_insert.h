// ParallelInsert, one INSERT's rows sent over several requests at once, each
// on a thread and a connection of its own.
#ifndef VARNEL_STORE_CLICKHOUSE_INSERT_H_
#define VARNEL_STORE_CLICKHOUSE_INSERT_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/status.h"
#include "store/clickhouse_session.h"

namespace varnel {

// The server parses the rows of one request on one thread, about 400,000
// rows a second: a load that is to go faster sends its rows over several
// requests at once. Blocks of whole rows go to whichever request is ready
// for one; a request is started when the ones under way all have a block
// waiting, up to `requests` of them. Each request's rows the server adds
// block by block as it reads them, so that a load cut short leaves some in:
// a table whose rows are one per key takes them again as the same rows.
class ParallelInsert {
 public:
  // `statement` is the INSERT ... FORMAT of the rows, `parameters` its
  // settings; the requests go to the session's server as its user.
  ParallelInsert(const ClickHouseSession& session, std::string statement, std::string parameters,
                 std::size_t requests);
  // Abandons the requests still under way.
  ~ParallelInsert();
  ParallelInsert(const ParallelInsert&) = delete;
  ParallelInsert& operator=(const ParallelInsert&) = delete;

  // Hands on a block of whole rows; waits while every request has blocks
  // waiting. A request that failed fails this.
  [[nodiscard]] Status Add(std::string block);
  // Ends the requests' bodies and waits for their answers: Ok when the
  // server took every row.
  [[nodiscard]] Status Finish();
  // Ends the requests without the end of their bodies: the server adds
  // none of the rows of a block it has not read whole.
  void Abandon();

 private:
  void Send(ClickHouseSession& session);
  // Under the lock: the next block for a request, or false at the end.
  bool Next(std::string* block);
  Status Join();

  const ClickHouseSession& origin_;
  std::string statement_;
  std::string parameters_;
  std::size_t most_requests_;

  std::mutex mutex_;
  std::condition_variable ready_;  // for blocks, for room, for the end
  std::deque<std::string> blocks_;
  std::size_t idle_ = 0;  // requests waiting for a block
  bool ending_ = false;
  // Also read by the requests while they wait on the server.
  std::atomic<bool> abandoned_ = false;
  Status failure_;
  std::vector<std::thread> requests_;
};

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_INSERT_H_
