// Paths on Windows: drive letters, the program's first home of
// c:\tgcbr.txt, and the executable's folder in the system's code page.
#include <windows.h>

#include <cctype>

#include "platform/paths.h"

namespace varnel::platform {

std::size_t DriveLength(std::string_view path) {
  const bool drive =
      path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])) != 0;
  return drive ? 2 : 0;
}

std::string DefaultSingleOutputPath() { return "c:\\tgcbr.txt"; }

std::string ExecutableFolder() {
  // A std::filesystem path would read the name's bytes in another code page
  // than the system's.
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (size == 0 || size == MAX_PATH) return {};
  return SplitPath(std::string_view(path, size)).directory;
}

}  // namespace varnel::platform
