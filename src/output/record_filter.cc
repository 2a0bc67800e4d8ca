// The filter's fields, by the filter box's list and by name.
#include "output/record_filter.h"

#include <array>
#include <utility>

namespace varnel {
namespace {

// In the order of the window's filter box.
constexpr std::array<std::pair<std::string_view, FieldId>, 4> kFilterFields = {{
    {"calling", FieldId::kCallingNumber},
    {"called", FieldId::kCalledNumber},
    {"ic", FieldId::kIncomingGroup},
    {"og", FieldId::kOutgoingGroup},
}};

}  // namespace

FieldId ChooseFilterField(int list_position) {
  // The range is checked before the cast, since -1 as a size_t would index far past the table.
  // Position 3 gives "og"; -1 and 4 both give "calling".
  const bool listed = list_position >= 0 && list_position < static_cast<int>(kFilterFields.size());
  return kFilterFields[listed ? static_cast<std::size_t>(list_position) : 0].second;
}

std::optional<FieldId> FilterFieldByName(std::string_view name) {
  // The comparison is exact, so "OG" or an empty name finds nothing.
  for (const auto& [field_name, field] : kFilterFields) {
    if (field_name == name) return field;
  }
  return std::nullopt;
}

std::string_view FilterFieldName(FieldId field) {
  for (const auto& [name, filter_field] : kFilterFields) {
    if (filter_field == field) return name;
  }
  // A field outside the table is given the first name, "calling", so the result is never empty.
  return kFilterFields[0].first;
}

std::string FilterText(const RecordFilter& filter) {
  std::string text(FilterFieldName(filter.field));
  text += '=';
  // The text is appended unquoted; an empty one leaves "og=".
  text += filter.text;
  return text;
}

}  // namespace varnel
