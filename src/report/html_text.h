// Texts and numbers as the HTML report writes them: escaped for markup and
// valid UTF-8, and with a set number of decimals.
#ifndef VARNEL_REPORT_HTML_TEXT_H_
#define VARNEL_REPORT_HTML_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// Appends `text` for an HTML page or SVG drawing, in UTF-8: the five
// characters with a meaning in markup as references, and every byte that is
// not part of valid UTF-8, or is a control character, as U+FFFD. Whatever a
// file name or a typed option holds then shows as text and nothing else.
void AppendEscaped(std::string_view text, std::string& out);

// The value with `decimals` digits after the point, rounded.
std::string Fixed(double value, int decimals);

}  // namespace varnel

#endif  // VARNEL_REPORT_HTML_TEXT_H_
