// ParallelInsert's requests: each a thread whose request's body is the blocks
// it takes from the shared queue, until the insert ends or is abandoned.
#include "store/clickhouse_insert.h"

#include <utility>

namespace varnel {

ParallelInsert::ParallelInsert(const ClickHouseSession& session, std::string statement,
                               std::string parameters, std::size_t requests)
    : origin_(session),
      statement_(std::move(statement)),
      parameters_(std::move(parameters)),
      most_requests_(requests < 1 ? 1 : requests) {}

ParallelInsert::~ParallelInsert() { Abandon(); }

Status ParallelInsert::Add(std::string block) {
  std::unique_lock lock(mutex_);
  // One block waiting for each request is enough to keep them all busy.
  ready_.wait(lock, [&] { return !failure_.ok() || blocks_.size() < most_requests_; });
  if (!failure_.ok()) return failure_;
  blocks_.push_back(std::move(block));
  if (idle_ == 0 && requests_.size() < most_requests_) {
    requests_.emplace_back([this] {
      // An abandoned request ends even while the server takes no more. The
      // loading thread tells of the waits.
      StoreWaits waits = origin_.waits();
      waits.note = nullptr;
      waits.stop_requested = [this] { return abandoned_.load(); };
      ClickHouseSession session(origin_.curl(), origin_.server(), origin_.name(), std::move(waits));
      Send(session);
    });
  } else {
    ready_.notify_all();
  }
  return Status::Ok();
}

bool ParallelInsert::Next(std::string* block) {
  std::unique_lock lock(mutex_);
  ++idle_;
  ready_.wait(lock, [&] { return abandoned_ || ending_ || !blocks_.empty(); });
  --idle_;
  if (abandoned_) return false;
  block->clear();
  if (!blocks_.empty()) {
    *block = std::move(blocks_.front());
    blocks_.pop_front();
    ready_.notify_all();
  }
  return true;
}

void ParallelInsert::Send(ClickHouseSession& session) {
  std::string block;
  const ClickHouseSession::BodySource body = [&](std::string_view* piece) {
    if (!Next(&block)) return false;
    *piece = block;
    return true;
  };
  Status status = session.Stream(statement_, parameters_, body, {}, "cannot add the calls");
  std::lock_guard lock(mutex_);
  if (!status.ok() && failure_.ok() && !abandoned_) failure_ = std::move(status);
  ready_.notify_all();
}

Status ParallelInsert::Join() {
  for (std::thread& request : requests_) request.join();
  requests_.clear();
  std::lock_guard lock(mutex_);
  blocks_.clear();
  return failure_;
}

Status ParallelInsert::Finish() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    ready_.notify_all();
  }
  return Join();
}

void ParallelInsert::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    ready_.notify_all();
  }
  static_cast<void>(Join());
}

}  // namespace varnel
