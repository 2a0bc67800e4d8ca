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
#include "store/store_backend.h"

namespace varnel {

// One line for the operator about a file: "TGCBR1501.DAT: 2345 records
// loaded", "TGCBR1501.DAT: already imported".
using StoreNote = std::function<void(std::string_view line)>;

// Loads the records of a run into a database, each once: a file already in
// is skipped, a grown file adds only the records past what earlier loads
// covered, and each file goes in with its imports row in one transaction.
class DatabaseStore final : public RecordConsumer {
 public:
  // `options` is what shaped the rows (ImportOptionsText). `stop_requested`,
  // when set, is asked between runs of records; a stop rolls the current
  // file back.
  DatabaseStore(StoreBackend& backend, std::string options, StoreNote note,
                std::function<bool()> stop_requested = {});
  ~DatabaseStore() override;

  RecordEncoder& NewEncoder() override;
  Status StartFile(const ConsumedFile& file) override;
  Status StartSection(std::string_view tag, std::string_view date_text) override;
  Status Take(std::string_view encoded, std::uint64_t records) override;
  Status EndFile(const Status& read) override;
  void Abandon() override;

  // Files refused, or not measured, since the store was made: each is an
  // error of the run.
  int refused_files() const { return refused_files_; }
  // The import that holds the records of the run's input `file_index`, as
  // this load left it: the load's own, or the earlier one of the same
  // content; none for an input the database did not take.
  std::optional<std::int64_t> ImportOf(std::uint32_t file_index) const;
  // Files whose records were committed since the store was made.
  int loaded_files() const { return loaded_files_; }

 private:
  class Encoder;

  // Leaves the file out; a refused file counts as an error.
  Status Skip(std::string_view message, bool refused);
  Status Plan(const ConsumedFile& file);

  StoreBackend& backend_;
  std::string options_;
  StoreNote note_;
  std::function<bool()> stop_requested_;

  std::mutex encoders_mutex_;
  std::vector<std::unique_ptr<Encoder>> encoders_;

  std::string name_;
  std::uint32_t file_index_ = 0;
  std::map<std::uint32_t, std::int64_t> imports_;  // by file index
  bool loading_ = false;
  std::uint64_t from_ = 0;  // records before this offset are in from earlier loads
  std::uint64_t end_ = 0;   // records past this offset came after the file was measured
  std::uint64_t file_records_ = 0;
  std::int64_t import_id_ = 0;  // of the file being loaded
  int refused_files_ = 0;
  int loaded_files_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_STORE_DATABASE_STORE_H_
