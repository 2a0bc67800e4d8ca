/*
 * Draws random names until create_directory reports a directory it really made, and later deletes
 * the tree with errors ignored instead of thrown.
 */
#include "support/temp_dir.h"

#include <random>
#include <system_error>

namespace varnel::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  do {
    path_ = base / ("varnel-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace varnel::testing
