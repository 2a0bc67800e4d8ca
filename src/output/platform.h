#ifndef VARNEL_OUTPUT_PLATFORM_H_
#define VARNEL_OUTPUT_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Everything that differs between Windows, the program's first home, and
// other systems.
namespace varnel::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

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

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// The length in bytes of an open regular file; none, with errno set, for a
// directory or when the length cannot be told.
std::optional<std::uint64_t> FileLength(std::FILE* file);

// Makes a stream opened in text mode, such as standard output, pass bytes
// unchanged.
void UseBinaryMode(std::FILE* stream);

}  // namespace varnel::platform

#endif  // VARNEL_OUTPUT_PLATFORM_H_
