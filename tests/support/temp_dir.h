#ifndef VARNEL_TESTS_SUPPORT_TEMP_DIR_H_
#define VARNEL_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace varnel::testing {

// A fresh directory that is removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_SUPPORT_TEMP_DIR_H_
