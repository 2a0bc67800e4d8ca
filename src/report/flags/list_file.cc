// Splits a list file into its entries and checks each.
#include "report/flags/list_file.h"

#include <cstdint>
#include <functional>

#include "platform/file.h"
#include "report/flags/flag_options.h"

namespace varnel {
namespace {

// A list of lines, such as a few thousand numbers, is small: a larger file
// is no list.
constexpr std::size_t kMostBytes = std::size_t{64} << 20;

// Reads in pieces of 64 KiB, so the size is checked as the text grows and need not be known
// beforehand.
Status ReadText(const std::string& path, std::string* text) {
  platform::File file;
  if (Status status = file.Open(path, platform::File::Mode::kRead); !status.ok()) return status;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  for (;;) {
    std::size_t count = 0;
    if (Status status = file.Read(buffer, &count); !status.ok()) return status;
    text->append(reinterpret_cast<const char*>(buffer.data()), count);
    // A text of exactly the limit still passes; a larger one is given up at the piece that crosses
    // it.
    if (text->size() > kMostBytes) return Status::BadInput(path + ": too large for a list file");
    // A piece that does not fill the buffer is taken as the end of the file.
    if (count < buffer.size()) break;
  }
  return file.Close();
}

// The view points into `text` and copies nothing; blank text gives an empty one. In " 49\r" the
// first and last kept characters are at 1 and 2, so the length is 2 - 1 + 1 = 2.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// `fault` tells what is wrong with an entry, nothing for a good one.
Status ParseList(std::string_view path, std::string_view text,
                 const std::function<std::string_view(std::string_view)>& fault,
                 std::vector<std::string>* entries) {
  std::size_t line_number = 0;
  while (!text.empty()) {
    // Counted before blank lines are skipped, so that a failure gives the line's place in the
    // file.
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The comment goes before the trimming, which then drops the blanks ahead of it: "49 # x"
    // becomes "49 ", then "49".
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // The first bad entry ends the parse; the good ones before it are already in `entries`.
    if (const std::string_view wrong = fault(line); !wrong.empty()) {
      return Status::BadInput(std::string(path) + ":" + std::to_string(line_number) + ": " +
                              std::string(wrong) + ": " + std::string(line));
    }
    entries->emplace_back(line);
  }
  return Status::Ok();
}

std::string_view PrefixFault(std::string_view entry) {
  return IsNumberPrefix(entry) ? std::string_view()
                               : "not a prefix of 1 to 20 digits (or letters B to E)";
}

// ParseList has trimmed the ends, so a blank found here lies inside the entry, as in "12 34".
std::string_view NumberFault(std::string_view entry) {
  return entry.find_first_of(" \t") == std::string_view::npos ? std::string_view()
                                                              : "not one calling number";
}

}  // namespace

Status ParseHotPrefixes(std::string_view path, std::string_view text,
                        std::vector<std::string>* prefixes) {
  return ParseList(path, text, PrefixFault, prefixes);
}

Status ParseExemptLines(std::string_view path, std::string_view text,
                        std::vector<std::string>* numbers) {
  return ParseList(path, text, NumberFault, numbers);
}

Status ReadHotPrefixes(const std::string& path, std::vector<std::string>* prefixes) {
  std::string text;
  if (Status status = ReadText(path, &text); !status.ok()) return status;
  return ParseHotPrefixes(path, text, prefixes);
}

Status ReadExemptLines(const std::string& path, std::vector<std::string>* numbers) {
  std::string text;
  if (Status status = ReadText(path, &text); !status.ok()) return status;
  return ParseExemptLines(path, text, numbers);
}

}  // namespace varnel
