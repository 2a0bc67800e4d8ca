#include "platform/shared_library.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace varnel::platform {
namespace {

#ifdef _WIN32
std::string LastError() { return "Windows error " + std::to_string(GetLastError()); }
void* SystemLoad(const std::string& name) { return LoadLibraryA(name.c_str()); }
void* SystemFind(void* handle, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
}
#else
std::string LastError() {
  const char* reason = dlerror();
  return reason == nullptr ? "unknown reason" : reason;
}
void* SystemLoad(const std::string& name) { return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* SystemFind(void* handle, const char* symbol) { return dlsym(handle, symbol); }
#endif

}  // namespace

std::optional<SharedLibrary> SharedLibrary::Load(const std::string& name, Status& status) {
  void* handle = SystemLoad(name);
  if (handle == nullptr) {
    status = Status::NotFound("cannot load " + name + ": " + LastError());
    return std::nullopt;
  }
  status = Status::Ok();
  return SharedLibrary(name, handle);
}

void* SharedLibrary::Find(const char* symbol, Status& status) const {
  void* address = SystemFind(handle_, symbol);
  if (address == nullptr) {
    status = Status::NotSupported(name_ + " has no function " + symbol + ": " + LastError());
  }
  return address;
}

}  // namespace varnel::platform
