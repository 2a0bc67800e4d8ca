// SharedLibrary's own logic, the same on every system: the failures that
// name the library. The calls it makes are each system's own
// (shared_library_calls.h).
#include "platform/shared_library.h"

#include "platform/shared_library_calls.h"

namespace varnel::platform {

Status SharedLibrary::Load(const std::string& name, SharedLibrary* library) {
  void* handle = shared_library_calls::OpenLibrary(name);
  if (handle == nullptr) {
    return Status::NotFound("cannot load " + name + ": " + shared_library_calls::LastError());
  }
  library->name_ = name;
  library->handle_ = handle;
  return Status::Ok();
}

Status SharedLibrary::Find(const char* symbol, void** address) const {
  *address = shared_library_calls::FindSymbol(handle_, symbol);
  if (*address == nullptr) {
    return Status::NotSupported(name_ + " has no function " + symbol + ": " +
                                shared_library_calls::LastError());
  }
  return Status::Ok();
}

}  // namespace varnel::platform
