// Writes the findings' rows, formatted on several threads at once.
#include "report/flags/flags_csv.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "output/csv_cell.h"
#include "report/call_time.h"

namespace varnel {
namespace {

// Rows formatted by one thread in one go, and written in one piece; a wave
// of so many pieces for each processor at a time.
constexpr std::size_t kRowsAPiece = 512;
constexpr std::size_t kPiecesAProcessor = 4;

void AppendRow(const Finding& finding, std::string_view lead, std::string& out) {
  out += lead;
  out += RuleName(finding.rule);
  out += ',';
  AppendCsvCell(finding.calling_number, out);
  for (const std::int64_t start : {finding.first_call, finding.last_call}) {
    out += ',';
    AppendStamp(start, out);
  }
  for (const std::uint64_t figure : {finding.calls, finding.duration_s, finding.units}) {
    char digits[24];
    digits[0] = ',';
    const std::to_chars_result end = std::to_chars(digits + 1, digits + sizeof digits, figure);
    out.append(digits, end.ptr);
  }
  out += ',';
  AppendCsvCell(finding.detail, out);
  out += "\r\n";
}

// The findings' rows, each opening with `lead` (the exchange's cell and its
// comma, or nothing).
void WriteRows(std::span<const Finding* const> findings, std::string_view lead,
               const std::function<void(std::string_view)>& write, WorkTeam* team) {
  // A wave of pieces at a time, one for each processor, so that the memory
  // stays that of a wave however many findings there are.
  const std::size_t wave = kPiecesAProcessor * (team != nullptr ? team->size() : 1);
  std::vector<std::string> pieces(wave);
  for (std::size_t first = 0; first < findings.size(); first += wave * kRowsAPiece) {
    const std::span<const Finding* const> rows =
        findings.subspan(first, std::min(wave * kRowsAPiece, findings.size() - first));
    const std::size_t count = (rows.size() + kRowsAPiece - 1) / kRowsAPiece;
    const auto format = [&](std::size_t piece) {
      pieces[piece].clear();
      for (const Finding* finding : rows.subspan(
               piece * kRowsAPiece, std::min(kRowsAPiece, rows.size() - piece * kRowsAPiece))) {
        AppendRow(*finding, lead, pieces[piece]);
      }
    };
    if (team != nullptr) {
      team->ForEach(count, [&](std::size_t piece, std::size_t) { format(piece); });
    } else {
      for (std::size_t piece = 0; piece < count; ++piece) format(piece);
    }
    for (std::size_t piece = 0; piece < count; ++piece) write(pieces[piece]);
  }
}

}  // namespace

void WriteFlagsCsv(std::span<const Finding* const> findings,
                   const std::function<void(std::string_view)>& write, WorkTeam* team) {
  write(std::string(kFlagsHeader) + "\r\n");
  WriteRows(findings, {}, write, team);
}

void WriteExchangeFlagsCsv(std::span<const ExchangeFindings> exchanges,
                           const std::function<void(std::string_view)>& write, WorkTeam* team) {
  write("exchange," + std::string(kFlagsHeader) + "\r\n");
  for (const ExchangeFindings& exchange : exchanges) {
    std::string lead;
    AppendCsvCell(exchange.exchange, lead);
    lead += ',';
    WriteRows(exchange.findings->findings, lead, write, team);
  }
}

}  // namespace varnel
