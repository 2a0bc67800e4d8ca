// DatabaseStore, the consumer that loads a run's records into a database, each
// record once.
#ifndef VARNEL_STORE_DATABASE_STORE_H_
#define VARNEL_STORE_DATABASE_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_consumer.h"
#include "platform/file_identity.h"
#include "store/call_ranks.h"
#include "store/call_row.h"
#include "store/import_plan.h"
#include "store/store_backend.h"

namespace varnel {

// Loads the records of a run into a database, each once: every call has a
// key made of what it is (call_key.h) that the table holds once, a file
// already in is skipped without reading its records, a grown file adds only
// the records past what earlier loads covered, and each file goes in with
// its imports row in one transaction.
class DatabaseStore final : public RecordConsumer {
 public:
  // `options` is what shaped the rows (ImportOptionsText); `exchange` names
  // the exchange that the run's files come from, empty for none: both go
  // into every imports row, and the exchange into every call and its key.
  // `stop_requested`, when set, is asked between runs of records; a stop
  // rolls the current file back.
  DatabaseStore(StoreBackend& backend, std::string options, std::string exchange, StoreNote note,
                std::function<bool()> stop_requested = {});
  ~DatabaseStore() override;

  RecordEncoder& NewEncoder() override;
  Status StartFile(const ConsumedFile& file) override;
  Status StartSection(std::string_view tag, std::string_view date_text) override;
  Status Take(std::string_view encoded, std::uint64_t records) override;
  void FileRead(std::uint64_t bytes) override { bytes_read_ = bytes; }
  Status EndFile(const Status& read) override;
  void Abandon() override;

  // Files refused, or not measured, since the store was made: each is an
  // error of the run.
  int refused_files() const { return refused_files_; }
  // The import that holds the records of the run's input `file_index`, as
  // this load left it: the load's own, or the earlier one of the same
  // content; none for an input the database did not take.
  std::optional<std::int64_t> ImportOf(std::uint32_t file_index) const;
  // The loads committed since the store was made, and the calls they added.
  std::uint64_t loaded_files() const { return loaded_files_; }
  std::uint64_t loaded_records() const { return loaded_records_; }

  // The file that the caller saw at the path it hands the run: when another
  // has taken its place since, the run may be reading the one before, and
  // the load is left for later, when the caller sees the new one.
  void ExpectFile(const platform::FileIdentity& identity) { expected_ = identity; }

 private:
  class Encoder;

  // Leaves the file out; a refused file counts as an error.
  Status Skip(std::string_view message, bool refused);
  Status Plan(const ConsumedFile& file);
  Status RolledBack(Status status);
  // Rolls the load of the file under way back, and tells of it.
  Status GiveUp(Status status);
  // What the note says of a file whose load is given up.
  std::string RolledBackLine() const;
  // Whether another file than the one expected is at `path`.
  bool Replaced(const std::string& path) const;

  StoreBackend& backend_;
  std::string options_;   // valid UTF-8, as stored
  std::string exchange_;  // the same
  StoreNote note_;
  std::function<bool()> stop_requested_;

  std::mutex encoders_mutex_;
  std::vector<std::unique_ptr<Encoder>> encoders_;

  std::string name_;  // the listed name as messages show it
  std::uint32_t file_index_ = 0;
  std::map<std::uint32_t, std::int64_t> imports_;  // by file index
  std::int64_t import_id_ = 0;                     // of the file being loaded
  bool loading_ = false;
  std::uint64_t from_ = 0;          // records before this offset are in from earlier loads
  std::uint64_t end_ = 0;           // records past this offset came after the file was measured
  std::uint64_t file_records_ = 0;  // handed to the database, in or not
  std::optional<std::uint64_t> bytes_read_;  // of the file by the run, once it says
  CallRanks ranks_;
  std::vector<FramedRow> rows_;  // a Take's, kept for their memory
  int refused_files_ = 0;
  std::optional<platform::FileIdentity> expected_;
  std::uint64_t loaded_files_ = 0;
  std::uint64_t loaded_records_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_STORE_DATABASE_STORE_H_
