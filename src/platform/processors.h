// The processors this process may use, by which the pipeline and the report
// count their threads.
#ifndef VARNEL_PLATFORM_PROCESSORS_H_
#define VARNEL_PLATFORM_PROCESSORS_H_

namespace varnel::platform {

// The processors this process may run on: fewer than the machine has when it
// was started under `taskset`, in a container limited to some of them, or
// with an affinity mask on Windows. At least 1.
unsigned UsableProcessors();

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_PROCESSORS_H_
