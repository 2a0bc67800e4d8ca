// The layout of a billing file: the offsets and sizes of a call record's fields
// and of a day section's header.
#ifndef VARNEL_BILLING_RECORD_LAYOUT_H_
#define VARNEL_BILLING_RECORD_LAYOUT_H_

#include <cstddef>
#include <string_view>

namespace varnel {

// One call record of the exchange's detailed billing file. Offsets are 0-based
// within the record; counts are big-endian.
inline constexpr std::size_t kCalledNumberOffset = 0;
inline constexpr std::size_t kCalledNumberSize = 10;
inline constexpr std::size_t kCallingNumberOffset = 10;
inline constexpr std::size_t kCallingNumberSize = 10;
inline constexpr std::size_t kDurationOffset = 20;
inline constexpr std::size_t kClockOffset = 24;
inline constexpr std::size_t kClockSize = 3;
inline constexpr std::size_t kIncomingGroupOffset = 28;
inline constexpr std::size_t kUnitsOffset = 34;
inline constexpr std::size_t kOutgoingGroupOffset = 38;
inline constexpr std::size_t kAlternateUnitsOffset = 44;
inline constexpr std::size_t kCountSize = 4;
inline constexpr std::size_t kGroupIdSize = 2;

inline constexpr std::size_t kRecordSize = kCalledNumberSize + kCallingNumberSize + kCountSize +
                                           kClockSize + 1 + kGroupIdSize + 4 + kCountSize +
                                           kGroupIdSize + 4 + kCountSize;
static_assert(kRecordSize == 48);

// Each record read takes one byte more than a record, so that the read of the
// file's last complete record comes up short and ends the walk.
inline constexpr std::size_t kRecordReadSize = kRecordSize + 1;

// A day section starts with a header of 90 bytes; its tag (DDMM as ASCII
// digits) lies at offsets 81 to 84.
inline constexpr std::size_t kHeaderSize = 4 + 77 + 4 + 5;
static_assert(kHeaderSize == 90);
inline constexpr std::size_t kHeaderTagOffset = 81;
inline constexpr std::size_t kHeaderTagSize = 4;

// What DecodeDigits makes of a header's marker bytes 30 37 30 37.
inline constexpr std::string_view kSectionMarker = "30373037";

}  // namespace varnel

#endif  // VARNEL_BILLING_RECORD_LAYOUT_H_
