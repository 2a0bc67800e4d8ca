// The key that tells a stored call from every other: a digest of what the
// call is, not of where it was read, so that the same call read again from a
// copy, a renamed, shrunk or rewritten file finds its row already there.
#ifndef VARNEL_STORE_CALL_KEY_H_
#define VARNEL_STORE_CALL_KEY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// A key is 128 bits, as 32 lower-case hex digits: the call's date as
// YYYYMMDD where its date text has that form, then digest bits.
inline constexpr std::size_t kCallKeySize = 32;
inline constexpr std::size_t kDatePrefix = 8;
using CallKey = std::array<char, kCallKeySize>;

inline std::string_view KeyText(const CallKey& key) { return {key.data(), key.size()}; }

// What a call is, as its stored columns hold it, with the calling number as
// the record gives it: a key does not change with the area code.
struct CallIdentity {
  std::string_view exchange;
  std::string_view call_date;
  std::string_view call_time;
  std::string_view calling_number;  // before any area code
  std::string_view called_number;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::string_view og_group;  // empty for none
  std::string_view ic_group;
};

// The key of the first call of a file with these fields, and what tells the
// later ones apart for their rank.
struct CallDigest {
  CallKey first_key;
  std::uint64_t fingerprint = 0;  // never 0
};

// Makes digests; one per thread, as it keeps the text it digests.
class CallKeyMaker {
 public:
  // The first 128 bits of the SHA-256 digest of the fields, each as its
  // length in decimal, ':', its text and ',' (numbers in decimal), their
  // first 32 given to the date's eight digits when the date is a text
  // "YYYY/MM/DD" of digits.
  CallDigest Digest(const CallIdentity& call);

 private:
  std::string message_;
};

// The key of the rank-th call of a file (counted from 1) among those of the
// same fields, whose first key is `first_key`: that key itself for the first,
// for a later one the first 128 bits of the SHA-256 digest of it, '#' and
// the rank in decimal, behind the first key's date digits.
CallKey RankedKey(const CallKey& first_key, std::uint64_t rank);

}  // namespace varnel

#endif  // VARNEL_STORE_CALL_KEY_H_
