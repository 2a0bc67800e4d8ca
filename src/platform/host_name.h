// The name of the machine a collector runs on, which its row in the
// database shows.
#ifndef VARNEL_PLATFORM_HOST_NAME_H_
#define VARNEL_PLATFORM_HOST_NAME_H_

#include <string>

namespace varnel::platform {

// The machine's name as the system gives it; "localhost" when it gives none.
std::string HostName();

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_HOST_NAME_H_
