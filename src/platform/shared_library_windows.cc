// SharedLibrary's calls on Windows: LoadLibrary and GetProcAddress, and the
// DLL names, which carry no version.
#include <windows.h>

#include "platform/shared_library.h"
#include "platform/shared_library_calls.h"

namespace varnel::platform {
namespace shared_library_calls {

void* OpenLibrary(const std::string& name) { return LoadLibraryA(name.c_str()); }

void* FindSymbol(void* handle, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
}

std::string LastError() { return "Windows error " + std::to_string(GetLastError()); }

}  // namespace shared_library_calls

std::string SharedLibrary::FileName(std::string_view base, int) {
  return std::string(base) + ".dll";
}

}  // namespace varnel::platform
