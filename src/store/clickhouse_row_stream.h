// ClickHouseRowStream, the rows of one SELECT's TabSeparated answer, read on
// a thread and a connection of its own and handed on in their order.
#ifndef VARNEL_STORE_CLICKHOUSE_ROW_STREAM_H_
#define VARNEL_STORE_CLICKHOUSE_ROW_STREAM_H_

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/status.h"
#include "store/clickhouse_session.h"

namespace varnel {

// Several of these at once make the server answer several SELECTs at once,
// each on a thread of its own there too. The answer waits in a few blocks
// of bytes at most: while the reader takes none, the server waits, so that
// memory here does not grow with the rows.
class ClickHouseRowStream {
 public:
  // Starts `sql` at once, on the session's server as its user; the
  // session's stop ends it too. `doing` is what a failure's message says
  // was being done.
  ClickHouseRowStream(const ClickHouseSession& session, std::string sql, std::string doing);
  // Abandons the request if it is still under way.
  ~ClickHouseRowStream();
  ClickHouseRowStream(const ClickHouseRowStream&) = delete;
  ClickHouseRowStream& operator=(const ClickHouseRowStream&) = delete;

  // The next row, without its line end, through `*row`, which stays valid
  // until the next call; waits for it. False at the end of the answer, or
  // at a failure that status() then gives.
  bool Next(std::string_view* row);
  const Status& status() const { return status_; }

 private:
  void Run(const ClickHouseSession& origin);
  // On the request's thread: hands a block on, waiting for room; false once
  // the stream is abandoned.
  bool Hand(std::string block);
  // Waits for the next block into piece_; false at the end.
  bool NextBlock();

  std::string sql_;
  std::string doing_;
  std::string name_;

  std::mutex mutex_;
  std::condition_variable ready_;  // for a block, for room, for the end
  std::deque<std::string> blocks_;
  bool ended_ = false;
  Status failure_;
  std::atomic<bool> abandoned_ = false;

  // The reader's: the block being cut into rows, and a row that spans two.
  std::string piece_;
  std::size_t at_ = 0;
  std::string pending_;
  Status status_;

  std::thread request_;
};

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_ROW_STREAM_H_
