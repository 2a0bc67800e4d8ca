// The measures of a billing file that decide a load: the bytes a load may
// cover, and the digests of its prefixes.
#ifndef VARNEL_STORE_FILE_MEASURE_H_
#define VARNEL_STORE_FILE_MEASURE_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnel {

// What a load of a file can cover.
struct FileMeasure {
  // The bytes from the file's start up to the end of its last whole record,
  // or to its end when it ends in a header, but never into a record still
  // being written, whose offset a later load must find uncovered.
  std::uint64_t covered = 0;
  // Whether a section took its tag from the file's name, which then shapes
  // its records' dates as much as the bytes do.
  bool tag_from_name = false;
};

[[nodiscard]] Status MeasureFile(const std::string& path, std::string_view listed_name,
                                 FileMeasure* measure);

// Adds to `*digests` the SHA-256 digests of the first `size` bytes of the
// file, for each of `sizes` that the file has bytes for, from one read.
[[nodiscard]] Status PrefixDigests(const std::string& path, std::span<const std::uint64_t> sizes,
                                   std::map<std::uint64_t, std::string>* digests);

}  // namespace varnel

#endif  // VARNEL_STORE_FILE_MEASURE_H_
