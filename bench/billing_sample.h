// Call records drawn the way an exchange's day looks, for the benchmarks'
// billing files; the same seed always draws the same records.
#ifndef VARNEL_BENCH_BILLING_SAMPLE_H_
#define VARNEL_BENCH_BILLING_SAMPLE_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "billing/billing_file.h"

namespace varnel::bench {

// Call records with values spread the way an exchange's day looks: numbers of
// many lengths (some short enough for the area code), calls through the whole
// day, a few trunk groups and units missing. The same seed gives the same
// records, so that outputs of two builds can be compared byte for byte.
class SampleCalls {
 public:
  explicit SampleCalls(std::uint32_t seed) : random_(seed) {}
  // Calling numbers from `subscribers` of them, called numbers from four
  // times as many, trunk groups from a few dozen, calls of a few minutes
  // with a day's peaks: an exchange's own lines. With none, every number is
  // drawn anew, the groups from all there are, and the calls spread evenly.
  SampleCalls(std::uint32_t seed, std::size_t subscribers);

  // The record at `index` of a section of `count` records: the first ones
  // belong to the evening before, the rest run from midnight on.
  testing::CallFields Next(std::size_t index, std::size_t count);

 private:
  std::string Number(int min_length, int max_length);
  const std::string& Pick(const std::vector<std::string>& pool) {
    return pool[static_cast<std::size_t>(Uniform(0, static_cast<int>(pool.size()) - 1))];
  }
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937 random_;
  std::vector<std::string> calling_;
  std::vector<std::string> called_;
};

}  // namespace varnel::bench

#endif  // VARNEL_BENCH_BILLING_SAMPLE_H_
