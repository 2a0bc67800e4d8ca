// The processors a process may use on POSIX systems: its affinity mask on
// Linux, the machine's processors elsewhere.
#include <cstddef>
#include <thread>

#include "platform/processors.h"

#ifdef __linux__
#include <sched.h>

#include <cerrno>
#include <vector>
#endif

namespace varnel::platform {
namespace {

// What the standard library knows: the machine's processors, whatever the
// process may use of them.
unsigned MachineProcessors() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace

unsigned UsableProcessors() {
#ifdef __linux__
  // The kernel's mask may be wider than cpu_set_t on machines of more than
  // 1024 processors; the set grows until it holds it.
  for (std::size_t processors = 1024; processors <= (std::size_t{1} << 20); processors *= 2) {
    std::vector<cpu_set_t> set(CPU_ALLOC_SIZE(processors) / sizeof(cpu_set_t) + 1);
    const std::size_t size = set.size() * sizeof(cpu_set_t);
    if (sched_getaffinity(0, size, set.data()) == 0) {
      const int count = CPU_COUNT_S(size, set.data());
      return count > 0 ? static_cast<unsigned>(count) : 1;
    }
    if (errno != EINVAL) break;
  }
#endif
  return MachineProcessors();
}

}  // namespace varnel::platform
