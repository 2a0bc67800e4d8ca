#ifndef VARNEL_OUTPUT_RECORD_FILTER_H_
#define VARNEL_OUTPUT_RECORD_FILTER_H_

#include <string>

#include "billing/record_values.h"

namespace varnel {

struct RecordFilter {
  bool on = false;
  FieldId field = FieldId::kCallingNumber;
  std::string text;
};

// The compared field by the list position of the filter box: "Calling No",
// "Called No", "ITgp ID", "OTgp ID". Positions outside 0 to 3 fall back to
// the first entry, which the box always has chosen at the least.
FieldId ChooseFilterField(int list_position);

// Whole text against the field's text form, case-sensitive; never a numeric
// comparison, so "012" does not match trunk group 12.
bool RecordPasses(const RecordValues& values, const RecordFilter& filter);

}  // namespace varnel

#endif  // VARNEL_OUTPUT_RECORD_FILTER_H_
