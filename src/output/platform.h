#ifndef VARNEL_OUTPUT_PLATFORM_H_
#define VARNEL_OUTPUT_PLATFORM_H_

#include <cstdio>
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

// The directory text with the separator appended when it does not end in one.
std::string WithTrailingSeparator(std::string_view directory);

// The directory text, the separator and the name, joined as they stand.
std::string JoinPath(std::string_view directory, std::string_view name);

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace varnel::platform

#endif  // VARNEL_OUTPUT_PLATFORM_H_
