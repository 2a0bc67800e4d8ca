// The machine's name on POSIX systems: gethostname.
#include <unistd.h>

#include <array>

#include "platform/host_name.h"

namespace varnel::platform {

std::string HostName() {
  // POSIX allows 255 bytes; a longer name may come without its terminator.
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
  return name.data();
}

}  // namespace varnel::platform
