// SharedLibrary, a library loaded while the program runs, for a part that few
// runs need, such as PostgreSQL's libpq.
#ifndef VARNEL_PLATFORM_SHARED_LIBRARY_H_
#define VARNEL_PLATFORM_SHARED_LIBRARY_H_

#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnel::platform {

// A shared library loaded while the program runs, for a part that few runs
// use: the program then starts without it, and runs that do not need it
// work where it is not installed. A library once loaded stays loaded until
// the process ends, as a library may leave exit handlers in its own code.
class SharedLibrary {
 public:
  // No library: Load gives one.
  SharedLibrary() = default;

  // Loads the library of that file name, found where the system looks for
  // libraries, into `*library`; a failure names the library and the
  // system's reason.
  [[nodiscard]] static Status Load(const std::string& name, SharedLibrary* library);

  // The file name the system gives version `version` of the library `base`:
  // "libpq" and 5 make libpq.so.5, libpq.5.dylib on macOS, and libpq.dll on
  // Windows, whose names carry no version.
  static std::string FileName(std::string_view base, int version);

  // Sets `*address` to that of the function `symbol`; a failure names the
  // library and the function when the library has none of that name.
  [[nodiscard]] Status Find(const char* symbol, void** address) const;

 private:
  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_SHARED_LIBRARY_H_
