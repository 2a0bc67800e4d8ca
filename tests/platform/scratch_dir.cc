// ScratchDir made under a random name in the system's temporary folder, so that
// tests in parallel processes never share one.
#include "platform/scratch_dir.h"

#include <random>
#include <system_error>

#include "platform/paths.h"

namespace varnel::testing {

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  std::random_device random;
  // Tests of one program run in parallel processes, each with a directory of
  // its own.
  fs::path dir;
  do {
    dir = fs::temp_directory_path() / ("varnel-" + std::to_string(random()));
  } while (!fs::create_directory(dir));
  path_ = dir.make_preferred().string();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::File(std::string_view name) const {
  return platform::JoinPath(path_, name);
}

}  // namespace varnel::testing
