// The fuzzer's check: arbitrary bytes walked as a billing file, every record
// formatted, and the invariants that must hold for any input.
#ifndef VARNEL_TESTS_FUZZ_BILLING_CHECK_H_
#define VARNEL_TESTS_FUZZ_BILLING_CHECK_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnel::fuzz {

// Walks arbitrary bytes as a billing file and formats every record it hands
// over in both line layouts. The input starts with a few option bytes that
// say how (see MakeFuzzInput); the rest is the file. The result is empty when
// every invariant held, else what went wrong.
std::string CheckBillingInput(std::span<const std::uint8_t> input);

struct FuzzOptions {
  bool area_code_on = false;
  std::uint8_t area_code_choice = 0;  // an index into a few area codes, long ones included
  std::uint8_t field_mask = 0;        // bit k ticks Check1(k); 0 ticks all eight
  std::uint16_t year = 2004;
  std::string listed_name = "TGCBR1501.DAT";
};

// An input for CheckBillingInput: the options, then the file's bytes.
std::vector<std::uint8_t> MakeFuzzInput(const FuzzOptions& options,
                                        std::span<const std::uint8_t> file);

}  // namespace varnel::fuzz

#endif  // VARNEL_TESTS_FUZZ_BILLING_CHECK_H_
