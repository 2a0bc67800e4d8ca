// Writes the sample billing files of samples/ into DIR: make_samples DIR.
// The calls are made up, and the same on every system, so that the files in
// the repository can be checked against a fresh run of this program.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "billing/billing_file.h"

namespace {

using varnel::testing::BillingFile;
using varnel::testing::CallFields;

// minstd_rand's numbers are fixed by the standard; the distributions are not,
// so the ranges are cut from its raw numbers here.
class MadeUpCalls {
 public:
  // A day's calls, in the order the exchange writes them: `evening` of them
  // from the evening before, then the day's from 6 in the morning to 8 in the
  // evening.
  std::vector<CallFields> Day(int count, int evening) {
    std::vector<CallFields> calls;
    for (int i = 0; i < count; ++i) {
      const int second_of_day =
          i < evening ? 20 * 3600 + Below(4 * 3600)
                      : 6 * 3600 + (i - evening) * (14 * 3600) / (count - evening) + Below(600);
      CallFields call;
      call.clock = {static_cast<std::uint8_t>(second_of_day / 3600),
                    static_cast<std::uint8_t>(second_of_day / 60 % 60),
                    static_cast<std::uint8_t>(second_of_day % 60)};
      // Local calls have short numbers, long-distance ones a 0 in front.
      call.called = Below(3) == 0 ? Digits(9).insert(0, 1, '0') : Digits(5 + Below(3));
      call.calling = Digits(5 + Below(3));
      call.duration_ms = static_cast<std::uint32_t>(Below(900000));
      call.units = Below(8) == 0 ? 0 : static_cast<std::uint32_t>(1 + Below(40));
      call.alternate_units = static_cast<std::uint32_t>(Below(40));
      call.incoming_group = static_cast<std::uint16_t>(kGroups[Below(4)]);
      call.outgoing_group = Below(6) == 0 ? 0 : static_cast<std::uint16_t>(kGroups[Below(4)]);
      calls.push_back(call);
    }
    return calls;
  }

 private:
  static constexpr int kGroups[4] = {17, 101, 205, 318};

  int Below(int bound) { return static_cast<int>(random_() % static_cast<unsigned>(bound)); }

  std::string Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Below(10));
    // A subscriber number never starts with 0.
    if (digits[0] == '0') digits[0] = '4';
    return digits;
  }

  std::minstd_rand random_{20040715};
};

BillingFile& Section(BillingFile& file, std::string_view tag, const std::vector<CallFields>& calls,
                     bool with_header = true) {
  if (with_header) file.Header(tag);
  for (const CallFields& call : calls) file.Record(call);
  return file;
}

bool Write(const std::string& path, const BillingFile& file) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.bytes().data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  MadeUpCalls calls;

  BillingFile one_day;
  Section(one_day, "1507", calls.Day(20, 2));

  BillingFile three_days;
  Section(three_days, "3107", calls.Day(12, 2));
  Section(three_days, "0108", calls.Day(12, 1));
  Section(three_days, "0208", calls.Day(12, 0));

  // Copied off the exchange without its header: the day comes from
  // characters 6 to 9 of the name.
  BillingFile headerless;
  Section(headerless, "", calls.Day(10, 0), false);

  const struct {
    const char* name;
    const BillingFile& file;
  } samples[] = {
      {"TGCBR1507.DAT", one_day}, {"TGCBR3107.DAT", three_days}, {"TGCBR0308.DAT", headerless}};
  for (const auto& sample : samples) {
    if (!Write(dir + sample.name, sample.file)) {
      std::perror((dir + sample.name).c_str());
      return 1;
    }
  }
  return 0;
}
