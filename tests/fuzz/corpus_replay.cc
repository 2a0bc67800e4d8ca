// Runs the fuzzer's check over every file of a corpus directory, so that the
// inputs that once failed stay fixed in a build without the fuzzing compiler.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz/billing_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " CORPUS_DIR\n";
    return 2;
  }
  int checked = 0;
  int failed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input(std::istreambuf_iterator<char>(in), {});
    const std::string failure = varnel::fuzz::CheckBillingInput(input);
    ++checked;
    if (!failure.empty()) {
      ++failed;
      std::cerr << entry.path().filename().string() << ": " << failure << '\n';
    }
  }
  std::cout << checked << " corpus inputs checked, " << failed << " failed\n";
  return failed == 0 && checked > 0 ? 0 : 1;
}
