// Reads the operator's list files of the rules: the hot prefixes and the
// exempt lines, one entry a line.
#ifndef VARNEL_REPORT_FLAGS_LIST_FILE_H_
#define VARNEL_REPORT_FLAGS_LIST_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace varnel {

// The entries of a list file: "#" starts a comment, to the end of its line;
// spaces and tabs around an entry, and a carriage return before the line
// feed, are dropped; blank lines are skipped. A failure names the file, and
// for an entry that is no prefix the line too: "hot.txt:3: ...".
[[nodiscard]] Status ReadHotPrefixes(const std::string& path, std::vector<std::string>* prefixes);
[[nodiscard]] Status ReadExemptLines(const std::string& path, std::vector<std::string>* numbers);

// The entries of a list file's text, as above; `path` names the file in a
// failure.
[[nodiscard]] Status ParseHotPrefixes(std::string_view path, std::string_view text,
                                      std::vector<std::string>* prefixes);
[[nodiscard]] Status ParseExemptLines(std::string_view path, std::string_view text,
                                      std::vector<std::string>* numbers);

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_LIST_FILE_H_
