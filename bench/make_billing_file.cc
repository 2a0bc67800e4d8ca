// Writes a billing file of day sections with varied call records, for the
// throughput script: make_billing_file PATH RECORDS SECTIONS [SUBSCRIBERS].
// With SUBSCRIBERS the calling numbers come from that many lines, the called
// ones from four times as many; without, every number is drawn anew.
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
  if ((argc != 4 && argc != 5) || !ParseCount(argv[2], records) || !ParseCount(argv[3], sections) ||
      (argc == 5 && !ParseCount(argv[4], subscribers))) {
    std::fprintf(stderr, "usage: make_billing_file PATH RECORDS SECTIONS [SUBSCRIBERS]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  varnel::bench::SampleCalls calls(kSeed, subscribers);
  bool written = true;
  for (std::size_t section = 0; section < sections && written; ++section) {
    // The first sections take one record more when the count does not divide.
    const std::size_t count = records / sections + (section < records % sections ? 1 : 0);
    written = Put(file, varnel::testing::EncodeHeader(SectionTag(section)));
    for (std::size_t i = 0; i < count && written; ++i) {
      written = Put(file, varnel::testing::EncodeRecord(calls.Next(i, count)));
    }
  }
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
