// The processors a process may use on Windows: those of its affinity mask.
#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>

#include "platform/processors.h"

namespace varnel::platform {

unsigned UsableProcessors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) == 0 ||
      process_mask == 0) {
    // What the standard library knows: the machine's processors.
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
  }
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
}

}  // namespace varnel::platform
