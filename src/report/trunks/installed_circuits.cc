// Reads the CSV list of installed circuits, line by line, and names the
// first line that is not a row of it.
#include "report/trunks/installed_circuits.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel {
namespace {

// Turns the text of a CSV list into circuit counts kept by exchange and trunk group. The parser
// cuts off one line at a time, splits it into fields, checks each field and stores the count,
// stopping at the first bad row with a status that quotes it; rows stored before that stay in the
// caller's list. A header with an exchange column on the first line sets by_exchange, which
// decides the number of fields from then on. The lookup reads the same flag, since without that
// column all groups are kept under an empty exchange name.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into `text`, so it lives no longer than the text does.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The fields of a CSV line, unquoted, without the blanks around them;
// nothing when a quote is not closed or stands amid a field.
std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  // Each pass reads one field and stops at a comma or the line's end. A comma at the very end
  // leads to one more pass, so "og,5," gives three fields, the last one empty.
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::string field;
    if (at < line.size() && line[at] == '"') {
      for (++at;; ++at) {
        if (at == line.size()) return std::nullopt;
        // A quote closes the field unless another follows it directly. In "a""b" within quotes,
        // the pair in the middle adds one quote to the field and the last one ends it. Blanks
        // inside the quotes are kept.
        if (line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;  // a doubled quote stands for one
        field += line[at];
      }
      for (++at; at < line.size() && IsBlank(line[at]);) ++at;
      // After the closing quote only blanks may come before the next comma or the line's end.
      if (at < line.size() && line[at] != ',') return std::nullopt;
    } else {
      // Without a further comma, find gives npos, which min turns into the line's end.
      const std::size_t comma = std::min(line.find(',', at), line.size());
      field = Trimmed(line.substr(at, comma - at));
      if (field.find('"') != std::string::npos) return std::nullopt;
      at = comma;
    }
    fields.push_back(std::move(field));
    if (at == line.size()) return fields;
    ++at;  // past the comma
  }
}

// Reads digits only: from_chars takes no sign or leading blank for an unsigned type, a number too
// large for 64 bits is an error, and the check of `end` refuses leftovers such as the "a" of
// "12a".
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

// Gives a reference to a shared empty entry when the exchange is not listed, so callers need no
// check. Without an exchange column the argument is ignored and every exchange gets the same
// groups.
const InstalledCircuits& CircuitsList::For(std::string_view exchange) const {
  static const InstalledCircuits kNone;
  const auto found = circuits.find(by_exchange ? exchange : std::string_view());
  return found == circuits.end() ? kNone : found->second;
}

Status ParseInstalledCircuits(std::string_view text, std::string_view name,
                              CircuitsList& circuits) {
  // A spreadsheet's export may open with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The line each group was first listed on, for the message about a second listing.
  std::map<std::pair<std::string, TrunkGroup>, std::size_t> listed_on;
  std::size_t number = 0;
  while (!text.empty()) {
    // Blank lines are counted before they are skipped, so the numbers in messages match those of a
    // text editor.
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its line feed; the rest of the text is then empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (Trimmed(line).empty()) continue;
    const auto fail = [&](std::string_view what) {
      return Status::BadInput(std::string(name) + " line " + std::to_string(number) + ": " +
                              std::string(what) + ": \"" + std::string(line) + "\"");
    };
    const std::optional<std::vector<std::string>> fields = SplitFields(line);
    // This header must be known before the fields are counted, as a row of four fields is refused
    // until by_exchange is set.
    if (number == 1 && fields && fields->size() == 4 && (*fields)[0] == "exchange" &&
        (*fields)[1] == "direction" && (*fields)[2] == "group" && (*fields)[3] == "circuits") {
      circuits.by_exchange = true;
      continue;
    }
    const std::size_t first = circuits.by_exchange ? 1 : 0;
    if (!fields || fields->size() != first + 3) {
      return fail(circuits.by_exchange ? "a row has four fields, exchange,direction,group,circuits"
                                       : "a row has three fields, direction,group,circuits");
    }
    const std::vector<std::string>& field = *fields;
    if (number == 1 && field[0] == "direction" && field[1] == "group" && field[2] == "circuits") {
      continue;
    }
    const std::optional<TrunkDirection> direction = DirectionNamed(field[first]);
    if (!direction) return fail("the direction is og or ic");
    // The upper bound is the largest 16-bit value, so the cast below cannot cut the id; the bound
    // on the circuits does the same for 32 bits.
    const std::optional<std::uint64_t> id = WholeNumber(field[first + 1], 1, 65535);
    if (!id) return fail("the group is a whole number from 1 to 65535");
    const std::optional<std::uint64_t> count =
        WholeNumber(field[first + 2], 1, std::numeric_limits<std::uint32_t>::max());
    if (!count) return fail("the circuits are a whole number of at least 1");
    const std::string exchange = circuits.by_exchange ? field[0] : std::string();
    if (circuits.by_exchange && exchange.empty()) return fail("the exchange has a name");
    const TrunkGroup group{*direction, static_cast<std::uint16_t>(*id)};
    // emplace leaves an existing entry as it is, so `at` still holds the line of the first
    // listing.
    if (const auto [at, added] = listed_on.emplace(std::pair(exchange, group), number); !added) {
      return fail("the group is listed already, on line " + std::to_string(at->second));
    }
    circuits.circuits[exchange][group] = static_cast<std::uint32_t>(*count);
  }
  return Status::Ok();
}

}  // namespace varnel
