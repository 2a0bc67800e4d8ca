// The system's calls behind AtomicFile, one set for each system:
// atomic_file_posix.cc and atomic_file_windows.cc.
#ifndef VARNEL_PLATFORM_ATOMIC_FILE_CALLS_H_
#define VARNEL_PLATFORM_ATOMIC_FILE_CALLS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace varnel::platform::atomic_file_calls {

// Names that stand for one of the process's open files whatever the file
// behind them is, such as /dev/stdout: a temporary file beside one would
// make no sense.
bool IsStreamName(std::string_view path);

// The file a symbolic link leads to, so that it is replaced and the link
// stays; the path itself when it is no link. A dangling link is followed one
// step, to the file it would create.
std::string ResolveLinks(const std::string& path);

// Gives the new file the old one's permission bits, and its owner when the
// program may; where it cannot, the new file keeps its own.
void KeepModeAndOwner(const File& old_file, const File& new_file);

// Puts `from` in the place of `to`, which it replaces; a failure names the
// file `name`.
Status Rename(const std::string& from, const std::string& to, const std::string& name);

// Removes the file, if it is there.
void Remove(const std::string& path);

// The names of the entries of `directory`; none when it cannot be read.
std::vector<std::string> EntryNames(const std::string& directory);

// The id of this process, and whether a process of an id is running. A
// process that cannot be told apart from a running one counts as running.
unsigned long ProcessId();
bool ProcessRuns(unsigned long id);

}  // namespace varnel::platform::atomic_file_calls

#endif  // VARNEL_PLATFORM_ATOMIC_FILE_CALLS_H_
