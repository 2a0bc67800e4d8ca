// StoreBackend, what a load needs of a database, which the SQLite, the
// PostgreSQL and the ClickHouse backends each give.
#ifndef VARNEL_STORE_STORE_BACKEND_H_
#define VARNEL_STORE_STORE_BACKEND_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_source.h"
#include "platform/status.h"
#include "store/call_row.h"
#include "store/collector_row.h"
#include "store/flag_row.h"
#include "store/import_plan.h"

namespace varnel {

// One line for the operator: "TGCBR1501.DAT: 2345 records loaded",
// "TGCBR1501.DAT: already imported".
using StoreNote = std::function<void(std::string_view line)>;

// What a read of the calls asks for: the loads whose calls it takes, in the
// order their calls are to come, and the calls' dates.
struct CallRead {
  // Each file's loads, by import_id, one file after the other.
  std::vector<std::vector<std::int64_t>> files;
  // Call dates "YYYY/MM/DD", both ends within; empty for no end. Other
  // texts in the column than dates may be let through; the reader judges.
  std::string since;
  std::string until;
};

// A call as a read gives it, its texts valid until the sink returns: the
// record, its load and key as its origin, and the tag of its section.
struct StoredCall {
  SourceRecord record;
  std::string_view section_tag;
};
using StoredCallSink = std::function<Status(const StoredCall& call)>;

// What a load needs of a database: one transaction per file, holding the
// file's imports row and its calls, or, where the database has none, the
// calls first and the imports row once they are all in. Calls come one
// thread at a time.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;

  virtual RowFormat row_format() const = 0;
  // The target as messages name it, with no password.
  virtual std::string_view target_name() const = 0;
  // Whether the file at `path` is the database itself, or its journal.
  virtual bool IsOwnFile(const std::string&) const { return false; }
  // Whether a load given up leaves the calls already sent, without their
  // imports row, for the file's next load to take up as the same rows: a
  // database without transactions.
  virtual bool keeps_cut_loads() const { return false; }

  // Opens the transaction of a file's load; a second loader of the same name
  // (ImportRow::file_name_escaped) waits here until the first has committed
  // or rolled back, so that it decides on what the first has left.
  [[nodiscard]] virtual Status Begin(std::string_view file_name_escaped) = 0;
  // Adds to `*imports` the imports of the file's stored name, and those of
  // its size, which may hold the same content under another name.
  [[nodiscard]] virtual Status FindImports(const ImportRow& file,
                                           std::vector<ImportRow>* imports) = 0;
  // Adds the imports row (its import_id is set); `*added` is false when an
  // identical import got there first, from another loader.
  [[nodiscard]] virtual Status AddImport(ImportRow* import, bool* added) = 0;
  // The rows that follow belong to this section of the file.
  [[nodiscard]] virtual Status StartSection(std::string_view tag) = 0;
  // One row of the current import: its call key and what an encoder made of
  // the record. A call whose key is in the table already is left out.
  [[nodiscard]] virtual Status AddCall(std::uint64_t offset, std::string_view call_key,
                                       std::string_view columns) = 0;
  // Adds what is still pending, sets the import's record count to the calls
  // it really added, which `*added` tells, and commits.
  [[nodiscard]] virtual Status Commit(std::uint64_t* added) = 0;
  // Leaves nothing of the open transaction; nothing when none is open.
  virtual void Rollback() = 0;

  // Outside a file's load: for each of `numbers`, add(number, date, units)
  // for each day of [first_date, end_date), "YYYY-MM-DD", on which its calls
  // at `exchange` started, with their units; calls with no start are left
  // out.
  [[nodiscard]] virtual Status ReadDailyUnits(std::string_view exchange,
                                              std::span<const std::string> numbers,
                                              std::string_view first_date,
                                              std::string_view end_date,
                                              const DailyUnitsSink& add) = 0;
  // Outside a file's load, in one transaction, the table made when missing:
  // a finding whose row is there updates it when it has grown (HasGrown);
  // any other is added. `*added` tells, finding by finding, which were added.
  [[nodiscard]] virtual Status SaveFlags(std::span<const FlagRow> flags,
                                         std::vector<bool>* added) = 0;
  // Makes or replaces the collector's row in table collectors, with the
  // database's now as its last_round_at, in a transaction of its own: never
  // while a file's is open.
  [[nodiscard]] virtual Status SaveCollector(const CollectorRow& row) = 0;

  // Reading back, outside a load. Every imports row, in the order of the
  // loads that made them. A target
  // that cannot be read back refuses both.
  [[nodiscard]] virtual Status ReadImports(std::vector<ImportRow>* /*imports*/) {
    return Status::Refused("this database cannot be read back");
  }
  // Hands `take` the calls of `read`, streamed as the database gives them
  // and never held all at once: file by file, each file's load by load,
  // each load's by record_offset. A load with no call of the dates may be
  // passed over unread. A failure of `take` ends the read, and is returned.
  [[nodiscard]] virtual Status ReadCalls(const CallRead& /*read*/, const StoredCallSink& /*take*/) {
    return Status::Refused("this database cannot be read back");
  }
};

// What a target is opened for: a load may make the database and its tables;
// a read needs them there, and makes only what speeds it (the index of the
// calls by their load, when it may).
enum class StoreUse { kLoad, kRead };

}  // namespace varnel

#endif  // VARNEL_STORE_STORE_BACKEND_H_
