#include "platform/file_identity.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>

namespace varnel::platform {
namespace {

#ifdef _WIN32
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(handle, &info) == 0) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}
#else
std::optional<FileIdentity> FromStat(const struct stat& info) {
  // Only a regular file is damaged when a run writes what it reads; a
  // device, a pipe or a terminal is shared by design.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}
#endif

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
#ifdef _WIN32
  // Backup semantics let a directory be opened as well; no access is asked
  // for, so a file that another program holds open is asked all the same.
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FromStat(info);
#endif
}

std::optional<FileIdentity> IdentityOfStream(std::FILE* stream) {
#ifdef _WIN32
  return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
#else
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) return std::nullopt;
  return FromStat(info);
#endif
}

std::string PlannedLocation(const std::string& path) {
  std::error_code error;
  const std::filesystem::path planned = std::filesystem::weakly_canonical(path, error);
  return error ? path : planned.string();
}

}  // namespace varnel::platform
