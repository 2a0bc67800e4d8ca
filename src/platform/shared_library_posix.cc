// SharedLibrary's calls on POSIX systems: dlopen and dlsym, and the
// library file names of Linux and macOS.
#include <dlfcn.h>

#include "platform/shared_library.h"
#include "platform/shared_library_calls.h"

namespace varnel::platform {
namespace shared_library_calls {

void* OpenLibrary(const std::string& name) { return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* FindSymbol(void* handle, const char* symbol) { return dlsym(handle, symbol); }

std::string LastError() {
  const char* reason = dlerror();
  return reason == nullptr ? "unknown reason" : reason;
}

}  // namespace shared_library_calls

std::string SharedLibrary::FileName(std::string_view base, int version) {
#ifdef __APPLE__
  return std::string(base) + "." + std::to_string(version) + ".dylib";
#else
  return std::string(base) + ".so." + std::to_string(version);
#endif
}

}  // namespace varnel::platform
