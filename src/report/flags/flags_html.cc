// Renders the report's "Flags" section.
#include "report/flags/flags_html.h"

#include <algorithm>
#include <vector>

#include "report/call_time.h"
#include "report/html_text.h"

namespace varnel {
namespace {

// Escapes the text itself, so callers pass it raw; text escaped beforehand would show its entities
// on the page.
void Cell(std::string_view text, std::string& out, bool is_text = false) {
  out += is_text ? "<td class=\"text\">" : "<td>";
  AppendEscaped(text, out);
  out += "</td>";
}

// Goes through kFlagRules rather than the findings, so a rule that found nothing still gets its
// row, with 0.
void Counts(const FlagFindings& found, std::string& out) {
  const auto counts = found.CountsByRule();
  out += "<table>\n<tr><th>Rule</th><th>Findings</th></tr>\n";
  for (const FlagRule rule : kFlagRules) {
    out += "<tr>";
    Cell(RuleName(rule), out, true);
    // A rule that never ran gets words instead of a 0, which would read as having looked and found
    // nothing.
    if (rule == FlagRule::kHotDestination && !found.hot_destination_ran) {
      Cell("not run: no hot prefixes given", out);
    } else {
      // The counts are indexed by the rule's enum value, not by its place in kFlagRules.
      Cell(std::to_string(counts[static_cast<std::size_t>(rule)]), out);
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void Rows(const FlagFindings& found, std::string& out) {
  // Copies only the pointers, so that sorting leaves the order in `found` as it was.
  std::vector<const Finding*> ranked = found.findings;
  std::sort(ranked.begin(), ranked.end(),
            [](const Finding* a, const Finding* b) { return RanksBefore(*a, *b); });
  out +=
      "<table>\n<tr><th>Rule</th><th class=\"text\">Calling number</th><th class=\"text\">First "
      "call</th><th class=\"text\">Last call</th><th>Calls</th><th>Duration s</th><th>Units</th>"
      "<th class=\"text\">Detail</th></tr>\n";
  for (const Finding* finding : ranked) {
    out += "<tr>";
    Cell(RuleName(finding->rule), out, true);
    // A call may carry no calling number; the placeholder keeps its cell from looking blank.
    Cell(finding->calling_number.empty() ? "(none)" : finding->calling_number, out, true);
    Cell(StampText(finding->first_call), out, true);
    Cell(StampText(finding->last_call), out, true);
    Cell(std::to_string(finding->calls), out);
    Cell(std::to_string(finding->duration_s), out);
    Cell(std::to_string(finding->units), out);
    Cell(finding->detail, out, true);
    out += "</tr>\n";
  }
  out += "</table>\n";
}

}  // namespace

std::string RenderFlagsSection(const FlagFindings& found, std::string_view exchange) {
  std::string out = "<section>\n<h2>";
  // With an exchange named "East" the heading reads "East: Flags", without one just "Flags".
  if (!exchange.empty()) {
    AppendEscaped(exchange, out);
    out += ": ";
  }
  out += "Flags</h2>\n";
  // Without findings this sentence replaces both tables, the counts per rule included.
  if (found.findings.empty()) {
    out += "<p class=\"empty\">no unusual traffic</p>\n";
  } else {
    out += "<p class=\"note\">Calls that the rules flag as unusual, most units first.</p>\n";
    Counts(found, out);
    Rows(found, out);
  }
  out += "</section>\n";
  return out;
}

}  // namespace varnel
