// The rules' findings in a database run: the history the database gives
// above_baseline, the findings saved under their imports, and the watch's
// line for each new one.
#ifndef VARNEL_BATCH_FLAG_STORE_H_
#define VARNEL_BATCH_FLAG_STORE_H_

#include <functional>
#include <string>
#include <utility>

#include "report/flags/finding.h"
#include "report/flags/line_history.h"
#include "store/database_store.h"
#include "store/store_backend.h"

namespace varnel {

// The days of a line before a run, as the database's calls of the run's
// exchange hold them.
class StoreHistory final : public LineHistory {
 public:
  StoreHistory(StoreBackend& backend, std::string exchange)
      : backend_(backend), exchange_(std::move(exchange)) {}

  [[nodiscard]] Status DailyUnits(std::span<const std::string> numbers, std::int32_t first_day,
                                  std::int32_t end_day, const AddDay& add) override;

 private:
  StoreBackend& backend_;
  std::string exchange_;
};

// Saves the findings in the database, each under the import of the last of
// the run's inputs that holds one of its calls, and hands each one the
// database did not hold yet to `on_new`. A finding whose last input the
// database did not take (standard input, a refused file) is not saved.
[[nodiscard]] Status SaveFindings(const FlagFindings& found, const DatabaseStore& store,
                                  StoreBackend& backend,
                                  const std::function<void(const Finding&)>& on_new);

// A finding as the watch tells it: "FLAG night_international 3612055
// 2026-10-03 02:14:07..04:40:51: 9 calls, 5110 s, 511 units"; the last call
// by its time alone when it is of the first one's date.
std::string FlagLine(const Finding& finding);

}  // namespace varnel

#endif  // VARNEL_BATCH_FLAG_STORE_H_
