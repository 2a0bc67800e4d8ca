// ScratchDir, a temporary directory of a test's own, removed with all it holds.
#ifndef VARNEL_TESTS_PLATFORM_SCRATCH_DIR_H_
#define VARNEL_TESTS_PLATFORM_SCRATCH_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace varnel::testing {

// A new, empty directory in the system's temporary folder, removed with all
// it holds when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();

  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory in the system's own form, without a trailing separator.
  const std::string& path() const { return path_; }
  // The directory, the system's separator and the name.
  std::string File(std::string_view name) const;
  std::string operator/(std::string_view name) const { return File(name); }

 private:
  std::string path_;
};

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_PLATFORM_SCRATCH_DIR_H_
