// The system's calls behind SharedLibrary, one set for each system:
// shared_library_posix.cc and shared_library_windows.cc.
#ifndef VARNEL_PLATFORM_SHARED_LIBRARY_CALLS_H_
#define VARNEL_PLATFORM_SHARED_LIBRARY_CALLS_H_

#include <string>

namespace varnel::platform::shared_library_calls {

// The handle of the loaded library; null when it cannot be loaded.
void* OpenLibrary(const std::string& name);
// The address of `symbol` in the library; null when it has none.
void* FindSymbol(void* handle, const char* symbol);
// Why the last of these calls failed, as the system tells it.
std::string LastError();

}  // namespace varnel::platform::shared_library_calls

#endif  // VARNEL_PLATFORM_SHARED_LIBRARY_CALLS_H_
