// Writes the findings' rows.
#include "report/flags/flags_csv.h"

#include <charconv>
#include <string>

#include "report/call_time.h"
#include "report/totals_csv.h"

namespace varnel {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

void WriteFlagsCsv(std::span<const Finding> findings,
                   const std::function<void(std::string_view)>& write) {
  std::string piece;
  piece.reserve(kPieceSize + 512);
  piece += kFlagsHeader;
  piece += "\r\n";
  for (const Finding& finding : findings) {
    piece += RuleName(finding.rule);
    piece += ',';
    AppendCsvField(finding.calling_number, piece);
    for (const std::int64_t start : {finding.first_call, finding.last_call}) {
      piece += ',';
      AppendStamp(start, piece);
    }
    for (const std::uint64_t figure : {finding.calls, finding.duration_s, finding.units}) {
      char digits[24];
      digits[0] = ',';
      const std::to_chars_result end = std::to_chars(digits + 1, digits + sizeof digits, figure);
      piece.append(digits, end.ptr);
    }
    piece += ',';
    AppendCsvField(finding.detail, piece);
    piece += "\r\n";
    if (piece.size() >= kPieceSize) {
      write(piece);
      piece.clear();
    }
  }
  write(piece);
}

}  // namespace varnel
