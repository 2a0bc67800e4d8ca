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

// Sets `*covered` to the bytes from a file's start that a load of it can
// cover: up to the end of its last whole record, or to its end when it ends
// in a header, but never into a record still being written, whose offset a
// later load must find uncovered.
[[nodiscard]] Status CoveredSize(const std::string& path, std::string_view listed_name,
                                 std::uint64_t* covered);

// Adds to `*digests` the SHA-256 digests of the first `size` bytes of the
// file, for each of `sizes` that the file has bytes for, from one read.
[[nodiscard]] Status PrefixDigests(const std::string& path, std::span<const std::uint64_t> sizes,
                                   std::map<std::uint64_t, std::string>* digests);

}  // namespace varnel

#endif  // VARNEL_STORE_FILE_MEASURE_H_
