// The fuzzer's entry point: each input goes through the billing check, and a
// broken invariant aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/billing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = varnel::fuzz::CheckBillingInput({data, size});
  if (!failure.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
