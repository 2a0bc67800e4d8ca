// The machine's name on Windows: its DNS host name.
#include <windows.h>

#include <array>

#include "platform/host_name.h"

namespace varnel::platform {

std::string HostName() {
  std::array<char, 256> name{};
  DWORD size = name.size();
  if (GetComputerNameExA(ComputerNameDnsHostname, name.data(), &size) == 0 || size == 0) {
    return "localhost";
  }
  return std::string(name.data(), size);
}

}  // namespace varnel::platform
