// ClickHouseRowStream's request, which fills a short queue of blocks, and its
// reader, which cuts them into rows at their line ends.
#include "store/clickhouse_row_stream.h"

#include <utility>

namespace varnel {
namespace {

// A block is handed on once it holds this much of the answer: libcurl's
// pieces are small, and one handing on per piece would cost more than the
// rows' parse. Four blocks waiting keep the reader busy.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kBlocksWaiting = 4;

}  // namespace

ClickHouseRowStream::ClickHouseRowStream(const ClickHouseSession& session, std::string sql,
                                         std::string doing)
    : sql_(std::move(sql)), doing_(std::move(doing)), name_(session.name()) {
  request_ = std::thread([this, &session] { Run(session); });
}

ClickHouseRowStream::~ClickHouseRowStream() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    ready_.notify_all();
  }
  request_.join();
}

void ClickHouseRowStream::Run(const ClickHouseSession& origin) {
  // The reader tells of the waits.
  StoreWaits waits = origin.waits();
  waits.note = nullptr;
  waits.stop_requested = [this, stop = origin.waits().stop_requested] {
    return abandoned_.load() || (stop && stop());
  };
  ClickHouseSession session(origin.curl(), origin.server(), origin.name(), std::move(waits));
  bool sent = false;
  const ClickHouseSession::BodySource body = [&](std::string_view* piece) {
    *piece = sent ? std::string_view() : std::string_view(sql_);
    sent = true;
    return true;
  };
  // Each block has its room from the start: grown piece by piece, it would
  // be copied over and over on its way to its size.
  const auto new_block = [] {
    std::string block;
    block.reserve(kBlockBytes + CURL_MAX_WRITE_SIZE);
    return block;
  };
  std::string block = new_block();
  const ClickHouseSession::AnswerSink answer = [&](std::string_view piece) {
    block.append(piece);
    if (block.size() < kBlockBytes) return true;
    return Hand(std::exchange(block, new_block()));
  };
  Status status = session.Stream("", "", body, answer, doing_);
  if (status.ok() && !block.empty()) Hand(std::move(block));
  std::lock_guard lock(mutex_);
  ended_ = true;
  failure_ = std::move(status);
  ready_.notify_all();
}

bool ClickHouseRowStream::Hand(std::string block) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return abandoned_ || blocks_.size() < kBlocksWaiting; });
  if (abandoned_) return false;
  blocks_.push_back(std::move(block));
  ready_.notify_all();
  return true;
}

bool ClickHouseRowStream::NextBlock() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return ended_ || !blocks_.empty(); });
  if (blocks_.empty()) {
    status_ = failure_;
    return false;
  }
  piece_ = std::move(blocks_.front());
  blocks_.pop_front();
  at_ = 0;
  ready_.notify_all();
  return true;
}

bool ClickHouseRowStream::Next(std::string_view* row) {
  pending_.clear();
  for (;;) {
    const std::size_t end = piece_.find('\n', at_);
    if (end != std::string::npos) {
      const std::string_view line(piece_.data() + at_, end - at_);
      at_ = end + 1;
      if (pending_.empty()) {
        *row = line;
      } else {
        pending_.append(line);
        *row = pending_;
      }
      return true;
    }
    pending_.append(piece_, at_);
    at_ = piece_.size();
    if (!NextBlock()) {
      if (status_.ok() && !pending_.empty()) {
        status_ = Status::IOError(name_ + ": " + doing_ + ": the answer ends in a row");
      }
      return false;
    }
  }
}

}  // namespace varnel
