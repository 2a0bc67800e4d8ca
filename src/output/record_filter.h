// The record filter: which records a run writes, by the text of one field.
#ifndef VARNEL_OUTPUT_RECORD_FILTER_H_
#define VARNEL_OUTPUT_RECORD_FILTER_H_

#include <optional>
#include <string>
#include <string_view>

#include "billing/record_values.h"

namespace varnel {

// Keeps the records whose field `field` reads `text`; a run without one
// keeps every record.
struct RecordFilter {
  FieldId field = FieldId::kCallingNumber;
  std::string text;
};

// The compared field by the list position of the filter box: "Calling No",
// "Called No", "ITgp ID", "OTgp ID". Positions outside 0 to 3 fall back to
// the first entry, which the box always has chosen at the least.
FieldId ChooseFilterField(int list_position);

// The names the command line and the stored options give the fields a
// filter compares: calling, called, ic, og; nothing for any other text.
std::optional<FieldId> FilterFieldByName(std::string_view name);
std::string_view FilterFieldName(FieldId field);
// "og=101": the filter as the command line writes it.
std::string FilterText(const RecordFilter& filter);

// Whole text against the field's text form, case-sensitive; never a numeric
// comparison, so "012" does not match trunk group 12.
inline bool RecordPasses(const RecordValues& values, const RecordFilter& filter) {
  return values[filter.field].Text() == filter.text;
}

}  // namespace varnel

#endif  // VARNEL_OUTPUT_RECORD_FILTER_H_
