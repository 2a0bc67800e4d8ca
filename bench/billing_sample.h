#ifndef VARNEL_BENCH_BILLING_SAMPLE_H_
#define VARNEL_BENCH_BILLING_SAMPLE_H_

#include <cstdint>
#include <random>

#include "billing/billing_file.h"

namespace varnel::bench {

// Call records with values spread the way an exchange's day looks: numbers of
// many lengths (some short enough for the area code), calls through the whole
// day, a few trunk groups and units missing. The same seed gives the same
// records, so that outputs of two builds can be compared byte for byte.
class SampleCalls {
 public:
  explicit SampleCalls(std::uint32_t seed) : random_(seed) {}

  // The record at `index` of a section of `count` records: the first ones
  // belong to the evening before, the rest run from midnight on.
  testing::CallFields Next(std::size_t index, std::size_t count);

 private:
  std::string Number(int min_length, int max_length);
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937 random_;
};

}  // namespace varnel::bench

#endif  // VARNEL_BENCH_BILLING_SAMPLE_H_
