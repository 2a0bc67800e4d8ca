// Converts between the rules' findings and days and the store's rows and
// dates.
#include "batch/flag_store.h"

#include <optional>
#include <vector>

#include "output/call_moment.h"
#include "report/call_time.h"

namespace varnel {
namespace {

// "YYYY-MM-DD" of a day since 1970/01/01.
std::string DateOfDay(std::int32_t day) {
  // The day is widened before the multiplication: from day 24856, in January 2038, its seconds no
  // longer fit in 32 bits. The stamp is that of the day's midnight, and its first 10 characters
  // are the date.
  return StampText(std::int64_t{day} * kSecondsPerDay).substr(0, 10);
}

// The day of "YYYY-MM-DD".
std::optional<std::int32_t> DayOfDate(std::string_view date) {
  // The length is tested first, which makes the indexing safe. Only the shape is checked here;
  // "2026-10-03" goes on as "2026/10/03", and DayNumber judges the digits.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  std::string text(date);
  text[4] = text[7] = '/';
  return DayNumber(text);
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

Status StoreHistory::DailyUnits(std::span<const std::string> numbers, std::int32_t first_day,
                                std::int32_t end_day, const AddDay& add) {
  // The backend speaks in dates and the rules in day numbers, so both bounds are converted on the
  // way in and each row's date on the way out. A row whose date cannot be read is skipped without
  // failing the call.
  return backend_.ReadDailyUnits(
      exchange_, numbers, DateOfDay(first_day), DateOfDay(end_day),
      [&](std::size_t number, std::string_view date, std::uint64_t units) {
        if (const std::optional<std::int32_t> day = DayOfDate(date)) add(number, *day, units);
      });
}

Status SaveFindings(const FlagFindings& found, const DatabaseStore& store, StoreBackend& backend,
                    const std::function<void(const Finding&)>& on_new) {
  // `rows` and `saved` grow together, so the same index means the same finding in both, even after
  // findings without an import were passed over.
  std::vector<FlagRow> rows;
  std::vector<const Finding*> saved;
  for (const Finding* finding : found.findings) {
    const std::optional<std::int64_t> import = store.ImportOf(finding->file_index);
    if (!import) continue;
    rows.push_back({*import, std::string(RuleName(finding->rule)), finding->calling_number,
                    StampText(finding->first_call), StampText(finding->last_call),
                    StampText(finding->period_start), StampText(finding->period_end),
                    finding->calls, finding->duration_s, finding->units, finding->detail});
    saved.push_back(finding);
  }
  if (rows.empty()) return Status::Ok();
  std::vector<bool> added;
  if (Status status = backend.SaveFlags(rows, &added); !status.ok()) return status;
  if (on_new) {
    // Reached only once the save has succeeded, so no finding is announced that was not stored.
    // `added` is read by row index and so must hold one entry for each row, in order.
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (added[i]) on_new(*saved[i]);
    }
  }
  return Status::Ok();
}

std::string FlagLine(const Finding& finding) {
  const std::string first = StampText(finding.first_call);
  std::string last = StampText(finding.last_call);
  // Drops the date and the space after it, 11 characters, when both stamps share their first 10:
  // "2026-10-03 04:40:51" becomes "04:40:51". Past midnight the dates differ and the full stamp
  // stays.
  if (last.compare(0, 10, first, 0, 10) == 0) last.erase(0, 11);
  return "FLAG " + std::string(RuleName(finding.rule)) + ' ' + finding.calling_number + ' ' +
         first + ".." + last + ": " + Counted(finding.calls, "call", "calls") + ", " +
         std::to_string(finding.duration_s) + " s, " + Counted(finding.units, "unit", "units");
}

}  // namespace varnel
