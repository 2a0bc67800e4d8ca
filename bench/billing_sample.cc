#include "billing_sample.h"

namespace varnel::bench {

testing::CallFields SampleCalls::Next(std::size_t index, std::size_t count) {
  testing::CallFields call;
  call.called = Number(7, 12);
  call.calling = Number(5, 10);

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
  call.incoming_group = Uniform(0, 19) == 0 ? 0 : static_cast<std::uint16_t>(Uniform(1, 999));
  call.outgoing_group = Uniform(0, 19) == 0 ? 0 : static_cast<std::uint16_t>(Uniform(1, 65535));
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
