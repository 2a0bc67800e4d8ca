// StoredRecords, the calls of a database read back as a run's source: its
// files in the order they were first loaded, each file's records by offset,
// within the dates and exchanges asked for.
#ifndef VARNEL_STORE_STORED_RECORDS_H_
#define VARNEL_STORE_STORED_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/record_source.h"
#include "platform/status.h"
#include "store/import_plan.h"
#include "store/store_backend.h"

namespace varnel {

// What a read selects. Dates are "YYYY/MM/DD", both ends within, empty for
// no end; no exchange named takes every one.
struct StoredSelection {
  std::string since;
  std::string until;
  std::vector<std::string> exchanges;
};

class StoredRecords final : public RecordSource {
 public:
  // `backend` is opened for reading and outlives the source; `name` is the
  // target as messages show it.
  StoredRecords(StoreBackend& backend, std::string name, StoredSelection selection)
      : backend_(backend), name_(std::move(name)), selection_(std::move(selection)) {}

  std::string_view name() const override { return name_; }
  Status Read(RecordSink& sink) override;

 private:
  StoreBackend& backend_;
  std::string name_;
  StoredSelection selection_;
};

// The loads of one file, its first load's row giving its name and exchange.
struct StoredFile {
  const ImportRow* first = nullptr;
  std::vector<std::int64_t> loads;
};

// Groups the imports rows, in the order of their loads, into files: a load joins the latest
// file of the same name, exchange, options and name tag when it covers more
// bytes than that file's last load (the file grew); any other starts a file.
// Files of an exchange not among `exchanges`, when it names any, are left
// out.
std::vector<StoredFile> GroupLoads(const std::vector<ImportRow>& imports,
                                   const std::vector<std::string>& exchanges);

}  // namespace varnel

#endif  // VARNEL_STORE_STORED_RECORDS_H_
