#ifndef VARNEL_PLATFORM_SHARED_LIBRARY_H_
#define VARNEL_PLATFORM_SHARED_LIBRARY_H_

#include <optional>
#include <string>
#include <utility>

#include "platform/status.h"

namespace varnel::platform {

// A shared library loaded while the program runs, for a part that few runs
// use: the program then starts without it, and runs that do not need it
// work where it is not installed. A library once loaded stays loaded until
// the process ends, as a library may leave exit handlers in its own code.
class SharedLibrary {
 public:
  // The library of that file name, found where the system looks for
  // libraries; nothing, and a failure naming the library and the system's
  // reason, when it cannot be loaded.
  static std::optional<SharedLibrary> Load(const std::string& name, Status& status);

  // The address of the function `symbol`; null, and a failure naming the
  // library and the function, when the library has none of that name.
  void* Find(const char* symbol, Status& status) const;

 private:
  SharedLibrary(std::string name, void* handle) : name_(std::move(name)), handle_(handle) {}

  std::string name_;
  void* handle_;
};

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_SHARED_LIBRARY_H_
