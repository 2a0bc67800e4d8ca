/*
 * Maps a list position to a record field and tests records against the filter text.
 */
#include "output/record_filter.h"

namespace varnel {

FieldId ChooseFilterField(int list_position) {
  switch (list_position) {
    case 1:
      return FieldId::kCalledNumber;
    case 2:
      return FieldId::kIncomingGroup;
    case 3:
      return FieldId::kOutgoingGroup;
    default:
      return FieldId::kCallingNumber;
  }
}

bool RecordPasses(const RecordValues& values, const RecordFilter& filter) {
  // A filter that is off passes every record without looking at its values.
  return !filter.on || values[filter.field].Text() == filter.text;
}

}  // namespace varnel
