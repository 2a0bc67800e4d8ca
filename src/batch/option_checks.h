// Checks of option values that several parts of the command line share.
#ifndef VARNEL_BATCH_OPTION_CHECKS_H_
#define VARNEL_BATCH_OPTION_CHECKS_H_

#include <CLI/CLI.hpp>
#include <string>

namespace varnel {

// After parsing: when `option` was given with an empty `value`, throws the
// usage error that names it ("--totals: an empty FILE.csv names no file"),
// which ends the program with status 2. An empty path would name no file
// here, or the root directory there.
void RequireNonEmpty(const CLI::Option* option, const std::string& value);

// A date "YYYY-MM-DD" of a calendar as the calls' dates are kept,
// "YYYY/MM/DD"; any other text is the usage error that names `option`.
std::string ParseCallDate(const std::string& option, const std::string& text);

}  // namespace varnel

#endif  // VARNEL_BATCH_OPTION_CHECKS_H_
