// Paths as Windows, the program's first home, and other systems spell them.
#ifndef VARNEL_PLATFORM_PATHS_H_
#define VARNEL_PLATFORM_PATHS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Windows takes a slash as well.
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

// The characters of the drive ("c:") that starts a path on Windows; 0 on
// other systems, whose paths have no drives.
std::size_t DriveLength(std::string_view path);

// "c:\tgcbr.txt" on Windows; tgcbr.txt in the user's home directory elsewhere.
std::string DefaultSingleOutputPath();

// The folder that holds the running executable, without a trailing separator
// except at the root of a drive or file system; empty when it cannot be told.
std::string ExecutableFolder();

// A path split at its last separator: the directory before it (with the
// separator when it is the root's) and the name after it. A path without a
// directory gets the current one, "." or on Windows a drive's own "c:.".
// The bytes are kept as they are, in whatever code page they come.
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts SplitPath(std::string_view path);

// The directory text with the separator appended when it does not end in one.
std::string WithTrailingSeparator(std::string_view directory);

// The directory text, the separator and the name, joined as they stand.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_PATHS_H_
