// The call key's digest of a call's fields and rank.
#include "store/call_key.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "store/sha256.h"

namespace varnel {
namespace {

constexpr char kHex[] = "0123456789abcdef";

CallKey KeyOf(const std::array<std::uint8_t, 32>& digest) {
  CallKey key;
  for (std::size_t i = 0; i < kCallKeySize / 2; ++i) {
    key[2 * i] = kHex[digest[i] >> 4];
    key[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return key;
}

void AppendDecimal(std::uint64_t value, std::string& out) {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// Its length, ':', the text and ',': no text can pass for another, or for
// the end of one, whatever bytes it holds.
void AppendField(std::string_view text, std::string& out) {
  AppendDecimal(text.size(), out);
  out += ':';
  out += text;
  out += ',';
}

void AppendField(std::uint64_t value, std::string& out) {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  AppendField(std::string_view(digits, static_cast<std::size_t>(end - digits)), out);
}

// The digits of a date text "YYYY/MM/DD", which lead the key so that the
// calls of a day lie together in the key's index, as they come in a file:
// each one then goes where the last ones went, not anywhere in the index.
bool PutDateDigits(std::string_view date, CallKey& key) {
  constexpr std::string_view kShape = "0000/00/00";
  if (date.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = date[i] >= '0' && date[i] <= '9';
    if (digit != (kShape[i] == '0')) return false;
  }
  std::copy(date.begin(), date.begin() + 4, key.begin());
  std::copy(date.begin() + 5, date.begin() + 7, key.begin() + 4);
  std::copy(date.begin() + 8, date.end(), key.begin() + 6);
  return true;
}

}  // namespace

CallDigest CallKeyMaker::Digest(const CallIdentity& call) {
  message_.clear();
  AppendField(call.exchange, message_);
  AppendField(call.call_date, message_);
  AppendField(call.call_time, message_);
  AppendField(call.calling_number, message_);
  AppendField(call.called_number, message_);
  AppendField(call.duration_s, message_);
  AppendField(call.units, message_);
  AppendField(call.og_group, message_);
  AppendField(call.ic_group, message_);
  Sha256 hash;
  hash.Update(message_);
  const std::array<std::uint8_t, 32> digest = hash.Digest();
  CallDigest result;
  result.first_key = KeyOf(digest);
  PutDateDigits(call.call_date, result.first_key);
  // Bits apart from the key's: a rank table's collision and a key's are
  // then two separate chances.
  for (std::size_t i = 16; i < 24; ++i) result.fingerprint = result.fingerprint << 8 | digest[i];
  if (result.fingerprint == 0) result.fingerprint = 1;
  return result;
}

CallKey RankedKey(const CallKey& first_key, std::uint64_t rank) {
  if (rank <= 1) return first_key;
  std::string text(KeyText(first_key));
  text += '#';
  AppendDecimal(rank, text);
  Sha256 hash;
  hash.Update(text);
  CallKey key = KeyOf(hash.Digest());
  std::copy_n(first_key.begin(), kDatePrefix, key.begin());
  return key;
}

}  // namespace varnel
