// StoreCopy, the consumer that copies the records read back from one store
// into another, each record once.
#ifndef VARNEL_STORE_STORE_COPY_H_
#define VARNEL_STORE_STORE_COPY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_consumer.h"
#include "store/import_plan.h"
#include "store/store_backend.h"

namespace varnel {

// Copies records read back from a store into `target`: each load of the
// source whose records come becomes a load of the target with the source's
// imports row (name, size, digest, options, exchange, name tag), so that a
// later load of the same file there is known as imported; each call keeps
// the key the source gave it, so that a call the target holds already is
// left out. A load that the target holds already is passed over, as a load
// of the file would be, and one it holds in another way (as another
// exchange's, with other options) refused. Each load goes in with its
// imports row in one transaction.
class StoreCopy final : public RecordConsumer {
 public:
  // `loads` are the source's imports rows. `narrowed` tells, as options do,
  // what kept some of the loads' records out of the copy (dates, a filter);
  // empty when every record comes. The target's imports rows then say so in
  // their options, and mark their digest "part:": they hold only part of
  // their files, and a later load of one of them adds the calls not in.
  StoreCopy(StoreBackend& target, const std::vector<ImportRow>& loads, std::string narrowed,
            StoreNote note);
  ~StoreCopy() override;

  RecordEncoder& NewEncoder() override;
  Status StartFile(const ConsumedFile& file) override;
  Status StartSection(std::string_view tag, std::string_view date_text) override;
  Status Take(std::string_view encoded, std::uint64_t records) override;
  Status EndFile(const Status& read) override;
  void Abandon() override;

  // Loads that the target holds in another way (another exchange, other
  // options): each is an error of the copy.
  int refused_files() const { return refused_files_; }
  // The loads committed to the target, and the calls they added.
  std::uint64_t copied_loads() const { return copied_loads_; }
  std::uint64_t copied_records() const { return copied_records_; }

 private:
  class Encoder;

  // Commits the load being copied, then opens the target's load of the
  // source's `load`, or passes it over when the target has it.
  Status StartLoad(std::int64_t load);
  Status EndLoad();
  // What the note says of a load given up.
  std::string RolledBackLine() const;
  // Leaves the load out, which `line` tells of.
  Status PassOver(std::string_view line);
  // Leaves nothing of the open load in the target.
  void RollBack();
  Status RolledBack(Status status);

  StoreBackend& target_;
  std::map<std::int64_t, ImportRow> loads_;  // the source's, by import_id
  std::string narrowed_;
  StoreNote note_;

  std::mutex encoders_mutex_;
  std::vector<std::unique_ptr<Encoder>> encoders_;

  std::string name_;  // the file as messages show it
  std::string tag_;   // of the section being read
  bool in_section_ = false;
  bool has_load_ = false;           // whether a record of the file has come
  std::int64_t load_ = 0;           // the source's load of the records being taken
  bool loading_ = false;            // whether the target's transaction for it is open
  std::uint64_t load_records_ = 0;  // handed to the target, in or not
  int refused_files_ = 0;
  std::uint64_t copied_loads_ = 0;
  std::uint64_t copied_records_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_STORE_STORE_COPY_H_
