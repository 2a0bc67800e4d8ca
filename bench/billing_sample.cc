#include "billing_sample.h"

namespace varnel::bench {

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
  } else {
    second_of_day = static_cast<int>((index - evening) * (24 * 3600 - 1) / (count - evening));
  }
  call.clock = {static_cast<std::uint8_t>(second_of_day / 3600),
                static_cast<std::uint8_t>(second_of_day / 60 % 60),
                static_cast<std::uint8_t>(second_of_day % 60)};

  call.duration_ms = static_cast<std::uint32_t>(Uniform(0, 3600000));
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
