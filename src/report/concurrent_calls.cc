#include "report/concurrent_calls.h"

#include <cstring>

#include "report/call_time.h"

namespace varnel {
namespace {

// Seconds from 0000/03/01 to 1970/01/01, so that every start of a four-digit
// year packs as a positive number.
constexpr std::int64_t kStartBias = std::int64_t{719468} * kSecondsPerDay;
constexpr int kDurationBits = 23;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

}  // namespace

void ConcurrentCalls::Add(const CallSpan& span) {
  if (span.duration == 0) return;
  ++Change(span.start);
  --Change(span.start + static_cast<std::int64_t>(span.duration));
}

std::int32_t& ConcurrentCalls::Change(std::int64_t second) {
  const std::int64_t day = FloorDiv(second, kSecondsPerDay);
  if (cached_ == nullptr || cached_day_ != day) {
    std::vector<std::int32_t>& changes = changes_[day];
    if (changes.empty()) changes.resize(kSecondsPerDay);
    cached_ = &changes;
    cached_day_ = day;
  }
  return (*cached_)[static_cast<std::size_t>(second - day * kSecondsPerDay)];
}

ConcurrencyPeak ConcurrentCalls::Peak() const {
  ConcurrencyPeak peak;
  std::int64_t running = 0;
  // Between two days with changes the count stays what it was.
  for (const auto& [day, changes] : changes_) {
    for (std::size_t second = 0; second < changes.size(); ++second) {
      running += changes[second];
      if (running > static_cast<std::int64_t>(peak.calls)) {
        peak.calls = static_cast<std::uint64_t>(running);
        peak.at = day * kSecondsPerDay + static_cast<std::int64_t>(second);
      }
    }
  }
  return peak;
}

void AppendSpan(const CallSpan& span, RecordBuffer& out) {
  const std::uint64_t packed =
      static_cast<std::uint64_t>(span.start + kStartBias) << kDurationBits | span.duration;
  char bytes[sizeof packed];
  std::memcpy(bytes, &packed, sizeof packed);
  out.Append(std::string_view(bytes, sizeof packed));
}

void ConcurrentCalls::AddEncoded(std::string_view encoded) {
  for (std::size_t at = 0; at + sizeof(std::uint64_t) <= encoded.size();
       at += sizeof(std::uint64_t)) {
    std::uint64_t packed;
    std::memcpy(&packed, encoded.data() + at, sizeof packed);
    Add({static_cast<std::int64_t>(packed >> kDurationBits) - kStartBias,
         packed & ((std::uint64_t{1} << kDurationBits) - 1)});
  }
}

}  // namespace varnel
