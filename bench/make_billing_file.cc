// Writes a billing file of day sections with varied call records, for the
// throughput and report scripts:
// make_billing_file PATH RECORDS SECTIONS [TAG [SUBSCRIBERS]].
//
// Without TAG, or with TAG "-", each section is a day of its own, from the
// first of July on. With TAG every section carries that tag and the records
// are those of one day, cut into sections: the same records in one section or
// in many, so that the cost of a section start can be told apart from that of
// a record. With SUBSCRIBERS the calling numbers come from that many lines,
// the called ones from four times as many; without, every number is drawn
// anew.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "billing_sample.h"

namespace {

constexpr std::uint32_t kSeed = 20040715;

bool ParseCount(std::string_view text, std::size_t& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count > 0;
}

// DDMM of the section's day: one section a day from the first of July on.
std::string SectionTag(std::size_t section) {
  const std::size_t day = section % 31 + 1;
  const std::size_t month = 7 + section / 31 % 6;
  char tag[5];
  std::snprintf(tag, sizeof tag, "%02zu%02zu", day, month);
  return tag;
}

bool Put(std::FILE* file, const varnel::testing::Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t records = 0;
  std::size_t sections = 0;
  std::size_t subscribers = 0;
  if (argc < 4 || argc > 6 || !ParseCount(argv[2], records) || !ParseCount(argv[3], sections) ||
      (argc == 6 && !ParseCount(argv[5], subscribers))) {
    std::fprintf(stderr, "usage: make_billing_file PATH RECORDS SECTIONS [TAG [SUBSCRIBERS]]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool one_day = argc >= 5 && std::string_view(argv[4]) != "-";
  varnel::bench::SampleCalls calls(kSeed, subscribers);
  bool written = true;
  std::size_t of_day = 0;
  for (std::size_t section = 0; section < sections && written; ++section) {
    // The first sections take one record more when the count does not divide.
    const std::size_t count = records / sections + (section < records % sections ? 1 : 0);
    written = Put(file, varnel::testing::EncodeHeader(one_day ? argv[4] : SectionTag(section)));
    for (std::size_t i = 0; i < count && written; ++i, ++of_day) {
      const varnel::testing::CallFields call =
          one_day ? calls.Next(of_day, records) : calls.Next(i, count);
      written = Put(file, varnel::testing::EncodeRecord(call));
    }
  }
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
