// How SampleCalls draws a call: its numbers from the pools or anew, its hour by
// a day's traffic, its length, its units and its trunk groups.
#include "billing_sample.h"

#include <algorithm>

namespace varnel::bench {
namespace {

// How an exchange's own lines call through a day, per clock hour: quiet at
// night, a peak before noon and a lower one in the afternoon.
constexpr int kHourWeights[24] = {2,  1,  1,  1,  1,  3,  8,  20, 45, 70, 80, 75,
                                  55, 50, 60, 65, 60, 45, 35, 30, 25, 18, 10, 5};

// The second of the day at `fraction` (0 to 1) of the day's calls.
int ShapedSecond(double fraction) {
  int total = 0;
  for (const int weight : kHourWeights) total += weight;
  double left = fraction * total;
  for (int hour = 0; hour < 24; ++hour) {
    if (left < kHourWeights[hour]) {
      return hour * 3600 + static_cast<int>(left / kHourWeights[hour] * 3599);
    }
    left -= kHourWeights[hour];
  }
  return 24 * 3600 - 1;
}

}  // namespace

SampleCalls::SampleCalls(std::uint32_t seed, std::size_t subscribers) : random_(seed) {
  for (std::size_t i = 0; i < subscribers; ++i) calling_.push_back(Number(5, 10));
  for (std::size_t i = 0; i < 4 * subscribers; ++i) called_.push_back(Number(7, 12));
}

testing::CallFields SampleCalls::Next(std::size_t index, std::size_t count) {
  testing::CallFields call;
  call.called = called_.empty() ? Number(7, 12) : Pick(called_);
  call.calling = calling_.empty() ? Number(5, 10) : Pick(calling_);

  // About one record in fifty comes from hours 20 to 23 of the evening before,
  // so that both sides of the date rule are taken.
  const std::size_t evening = count / 50;
  int second_of_day;
  if (index < evening) {
    second_of_day = 20 * 3600 + static_cast<int>(index * (4 * 3600) / (evening + 1));
  } else if (calling_.empty()) {
    second_of_day = static_cast<int>((index - evening) * (24 * 3600 - 1) / (count - evening));
  } else {
    second_of_day =
        ShapedSecond(static_cast<double>(index - evening) / static_cast<double>(count - evening));
  }
  call.clock = {static_cast<std::uint8_t>(second_of_day / 3600),
                static_cast<std::uint8_t>(second_of_day / 60 % 60),
                static_cast<std::uint8_t>(second_of_day % 60)};

  // An own line's calls last a few minutes, seldom an hour.
  call.duration_ms =
      calling_.empty()
          ? static_cast<std::uint32_t>(Uniform(0, 3600000))
          : static_cast<std::uint32_t>(
                std::min(3600000.0, std::exponential_distribution<double>(1 / 150000.0)(random_)));
  call.units = Uniform(0, 9) == 0 ? 0 : static_cast<std::uint32_t>(Uniform(1, 400));
  call.alternate_units = static_cast<std::uint32_t>(Uniform(0, 400));
  // An exchange's own lines come with its own few dozen trunk groups.
  const int incoming_groups = calling_.empty() ? 999 : 60;
  const int outgoing_groups = calling_.empty() ? 65535 : 120;
  call.incoming_group =
      Uniform(0, 19) == 0 ? 0 : static_cast<std::uint16_t>(Uniform(1, incoming_groups));
  call.outgoing_group =
      Uniform(0, 19) == 0 ? 0 : static_cast<std::uint16_t>(Uniform(1, outgoing_groups));
  return call;
}

std::string SampleCalls::Number(int min_length, int max_length) {
  const int length = Uniform(min_length, max_length);
  std::string digits;
  digits.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + Uniform(0, 9));
  return digits;
}

}  // namespace varnel::bench
