#include "output/output_file.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "output/platform.h"

namespace varnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

Status WriteBlock(std::FILE* file, std::span<const char> block, const std::string& path) {
  errno = 0;
  if (std::fwrite(block.data(), 1, block.size(), file) == block.size()) return Status::Ok();
  return ErrnoStatus(path, errno != 0 ? errno : EIO);
}

}  // namespace

// Writes one block at a time on a thread of its own. The file is written by
// this thread alone while it runs; its owner waits for it before writing or
// closing the file itself.
class BlockWriter {
 public:
  BlockWriter(std::FILE* file, const std::string& path)
      : file_(file), path_(path), thread_([this] { Run(); }) {}

  ~BlockWriter() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
  }

  // Waits until the block handed over before is written, then takes the
  // first `size` characters of `block` and gives that earlier block back in
  // its place, to be filled anew. A failure of an earlier write is the
  // result, and then nothing is taken.
  Status Hand(std::vector<char>& block, std::size_t size) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_size_ == 0; });
    if (!status_.ok()) return status_;
    std::swap(block, pending_);
    pending_size_ = size;
    work_.notify_one();
    return Status::Ok();
  }

  // Waits until all that was handed over is written; the first failure, if
  // any, is the result.
  Status Drain() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_size_ == 0; });
    return status_;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return pending_size_ > 0 || stopping_; });
      if (pending_size_ == 0) return;
      // The owner does not touch pending_ until pending_size_ is 0 again.
      lock.unlock();
      Status status = WriteBlock(file_, std::span(pending_).first(pending_size_), path_);
      lock.lock();
      if (status_.ok()) status_ = std::move(status);
      pending_size_ = 0;
      done_.notify_one();
    }
  }

  std::FILE* const file_;
  const std::string path_;
  std::mutex mutex_;
  std::condition_variable work_;  // a block was handed over, or stopping_
  std::condition_variable done_;  // the block handed over is written
  std::vector<char> pending_;
  std::size_t pending_size_ = 0;
  bool stopping_ = false;
  Status status_;
  std::thread thread_;  // last, so that it starts after the rest is set up
};

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, Mode mode, Status& status) {
  // Binary mode: the lines carry their own CR LF on every platform.
  std::FILE* file = std::fopen(path.c_str(), mode == Mode::kCreate ? "wb" : "ab");
  if (file == nullptr) {
    status = ErrnoStatus(path, errno);
    return nullptr;
  }
  status = Status::Ok();
  return std::unique_ptr<OutputFile>(new OutputFile(file, path, true));
}

std::unique_ptr<OutputFile> OutputFile::Borrow(std::FILE* stream, std::string name) {
  platform::UseBinaryMode(stream);
  return std::unique_ptr<OutputFile>(new OutputFile(stream, std::move(name), false));
}

OutputFile::OutputFile(std::FILE* file, std::string path, bool owned)
    : file_(file), path_(std::move(path)), owned_(owned) {
  block_.resize(kBlockSize);
  // The file's own buffering would only copy each block once more.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

OutputFile::~OutputFile() { Close(); }

void OutputFile::WriteLine(std::string_view line) {
  const std::span<char> room = LineRoom(line.size());
  std::copy(line.begin(), line.end(), room.begin());
  CommitLine(line.size());
}

std::span<char> OutputFile::LineRoom(std::size_t size) {
  if (used_ + size > block_.size()) {
    Flush();
    if (size > block_.size()) block_.resize(size);
  }
  return std::span(block_).subspan(used_, size);
}

void OutputFile::CommitLine(std::size_t size) {
  // After a failed write nothing more is kept.
  if (status_.ok()) used_ += size;
}

void OutputFile::Flush() {
  if (used_ == 0 || !status_.ok()) return;
  if (writer_ == nullptr) writer_ = std::make_unique<BlockWriter>(file_, path_);
  status_ = writer_->Hand(block_, used_);
  used_ = 0;
  // The first block given back is the writer's own, still empty.
  if (block_.size() < kBlockSize) block_.resize(kBlockSize);
}

Status OutputFile::Close() {
  if (file_ == nullptr) return status_;
  if (writer_ != nullptr) {
    const Status written = writer_->Drain();
    if (status_.ok()) status_ = written;
    writer_.reset();
  }
  if (used_ > 0 && status_.ok()) status_ = WriteBlock(file_, std::span(block_).first(used_), path_);
  used_ = 0;
  errno = 0;
  const bool closed = owned_ ? std::fclose(file_) == 0 : std::fflush(file_) == 0;
  if (!closed && status_.ok()) status_ = ErrnoStatus(path_, errno != 0 ? errno : EIO);
  file_ = nullptr;
  return status_;
}

}  // namespace varnel
