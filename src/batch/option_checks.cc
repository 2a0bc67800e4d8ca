// The usage errors of option values that several options share.
#include "batch/option_checks.h"

#include "billing/calendar.h"

namespace varnel {

void RequireNonEmpty(const CLI::Option* option, const std::string& value) {
  // An option that was not given passes, although its value is empty then too; only an empty value
  // that was typed is refused.
  if (!option->empty() && value.empty()) {
    throw CLI::ValidationError(option->get_name(),
                               "an empty " + option->get_type_name() + " names no file");
  }
}

std::string ParseCallDate(const std::string& option, const std::string& text) {
  std::string date = text;
  if (date.size() == 10 && date[4] == '-' && date[7] == '-') {
    date[4] = '/';
    date[7] = '/';
    // A text of the right shape that ReadDateText refuses falls through to the same error as one
    // of the wrong shape.
    if (ReadDateText(date)) return date;
  }
  throw CLI::ValidationError(option, "\"" + text + "\" is no date YYYY-MM-DD");
}

}  // namespace varnel
