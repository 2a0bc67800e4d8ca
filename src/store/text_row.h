// The rows of PostgreSQL's COPY text format and of ClickHouse's
// TabSeparated, which escape alike: fields apart by tabs, \N for NULL, a
// backslash before the characters that would break a row.
#ifndef VARNEL_STORE_TEXT_ROW_H_
#define VARNEL_STORE_TEXT_ROW_H_

#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// The fields of one row, its line end gone, each with its escapes undone;
// `nulls[i]` tells \N. `scratch` holds the fields that had escapes, and
// `fields` point into it or into `row`. False when the row has not
// `fields->size()` fields.
bool SplitTextRow(std::string_view row, std::vector<std::string_view>* fields,
                  std::vector<bool>* nulls, std::vector<std::string>* scratch);

}  // namespace varnel

#endif  // VARNEL_STORE_TEXT_ROW_H_
