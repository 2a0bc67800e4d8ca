// The rows of PostgreSQL's COPY text format and of ClickHouse's
// TabSeparated, which escape alike: fields apart by tabs, \N for NULL, a
// backslash before the characters that would break a row.
#ifndef VARNEL_STORE_TEXT_ROW_H_
#define VARNEL_STORE_TEXT_ROW_H_

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_backend.h"

namespace varnel {

// The fields of one row, its line end gone, each with its escapes undone;
// `nulls[i]` tells \N. `scratch` holds the fields that had escapes, and
// `fields` point into it or into `row`. False when the row has not
// `fields->size()` fields.
bool SplitTextRow(std::string_view row, std::vector<std::string_view>* fields,
                  std::vector<bool>* nulls, std::vector<std::string>* scratch);

// The columns of a call that a read takes, in the order StoredCallOfRow
// reads them.
inline constexpr std::string_view kStoredCallColumns =
    "import_id, record_offset, section_tag, call_date, call_time, calling_number, called_number, "
    "duration_s, units, og_group, ic_group, call_key";

// What the parse of rows keeps from one row to the next.
struct TextRowRoom {
  std::vector<std::string_view> fields;
  std::vector<bool> nulls;
  std::vector<std::string> scratch;
};

// The call of a row of kStoredCallColumns, its texts valid until the next
// row; false when the row is no such call.
bool StoredCallOfRow(std::string_view row, TextRowRoom& room, StoredCall* call);

// A whole number that is all of `text`.
template <typename Number>
bool ReadWholeNumber(std::string_view text, Number* number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace varnel

#endif  // VARNEL_STORE_TEXT_ROW_H_
