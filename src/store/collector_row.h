// CollectorRow, what a collector tells of itself in table collectors, and
// the moments of its columns as the tables keep them.
#ifndef VARNEL_STORE_COLLECTOR_ROW_H_
#define VARNEL_STORE_COLLECTOR_ROW_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace varnel {

// A collector's row: who it is and how it has fared since it started. Its
// texts are valid UTF-8 (StoredText). The database adds last_round_at.
struct CollectorRow {
  std::string name;
  std::string host;
  std::string folder;
  std::string exchange;
  std::time_t started_at = 0;
  std::uint64_t files_loaded = 0;
  std::uint64_t records_loaded = 0;
  // The last error the collector met and when it first met it; empty when it
  // met none since it started, which keeps the row's error as it was.
  std::string last_error;
  std::time_t last_error_at = 0;
};

// "2027-01-15 09:00:00": a moment in UTC, as the tables keep their times.
std::string UtcText(std::time_t moment);

}  // namespace varnel

#endif  // VARNEL_STORE_COLLECTOR_ROW_H_
