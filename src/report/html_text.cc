// Texts made safe for the page and numbers written as the page shows them.
#include "report/html_text.h"

#include <cstdio>

#include "platform/characters.h"

namespace varnel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void AppendEscaped(std::string_view text, std::string& out) {
  while (!text.empty()) {
    const char c = text.front();
    const std::size_t length = platform::Utf8SequenceLength(text);
    // A length of 0 marks bytes that do not start a valid sequence. Just one byte is dropped each
    // time, so decoding resumes at the very next byte and three bad bytes give three replacement
    // characters. Tab and newline are below 0x20 and are replaced too.
    if (length == 0 || (length == 1 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F))) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
}

// snprintf never writes past the 64 bytes and ends the text with a zero, so at most 63 characters
// come back.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace varnel
