// Sorts the moments of a trunk group's calls: many thousands of numbers that
// lie within a few weeks of each other.
#ifndef VARNEL_REPORT_TRUNKS_RADIX_SORT_H_
#define VARNEL_REPORT_TRUNKS_RADIX_SORT_H_

#include <cstdint>
#include <vector>

namespace varnel {

// Sorts `values` ascending. A radix sort of their distance from the least,
// in as many passes of 12 bits as the span needs: two for a month of
// seconds, where a comparison sort would take fifteen steps a value. A few
// values are sorted by comparison. `spare` is room the sort may use, kept
// for the next call.
template <typename Value>
void SortMoments(std::vector<Value>& values, std::vector<Value>& spare);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_RADIX_SORT_H_
