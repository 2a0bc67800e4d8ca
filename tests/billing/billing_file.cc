// How the test billing files are encoded: digits packed two a byte, counts
// big-endian, and headers with the section marker and their tag.
#include "billing/billing_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace varnel::testing {
namespace {

// Never gives 0 or F, since a 0 becomes code A and F is kept as the filler. The character 'A' is
// refused because its code already means zero; 'B' gives 66 - 65 + 10 = 11, code B.
std::uint8_t DigitCode(char c) {
  if (c == '0') return 0xA;
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'B' && c <= 'E') return static_cast<std::uint8_t>(c - 'A' + 10);
  throw std::invalid_argument("not a digit code");
}

// Highest byte first: 125000 is 0x0001E848 and goes in as 00 01 E8 48. The four bytes must already
// exist in `out`, as nothing here grows it.
void PutCount(Bytes& out, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutGroup(Bytes& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<std::uint8_t>(value >> 8);
  out[offset + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

Bytes Hex(std::string_view hex) {
  Bytes bytes;
  std::string digits;
  for (char c : hex) {
    // Spaces are skipped before pairing, so "F F" is the single byte FF. A lone digit at the end
    // never makes a pair and is dropped.
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

std::array<std::uint8_t, 10> PackDigits(std::string_view digits) {
  std::array<std::uint8_t, 10> packed;
  packed.fill(0xFF);
  // Takes 20 digits at most, as the array has ten bytes and the index is not checked. "123" gives
  // 12 3F, then FF to the end.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const std::uint8_t high = DigitCode(digits[i]);
    const std::uint8_t low = i + 1 < digits.size() ? DigitCode(digits[i + 1]) : 0xF;
    packed[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return packed;
}

Bytes EncodeRecord(const CallFields& fields) {
  // Zeroed first, because the fields leave gaps: bytes 27, 30 to 33 and 40 to 43 are never written
  // and stay 0.
  Bytes record(48, 0);
  const auto called = PackDigits(fields.called);
  const auto calling = PackDigits(fields.calling);
  std::copy(called.begin(), called.end(), record.begin());
  std::copy(calling.begin(), calling.end(), record.begin() + 10);
  PutCount(record, 20, fields.duration_ms);
  std::copy(fields.clock.begin(), fields.clock.end(), record.begin() + 24);
  PutGroup(record, 28, fields.incoming_group);
  PutCount(record, 34, fields.units);
  PutGroup(record, 38, fields.outgoing_group);
  PutCount(record, 44, fields.alternate_units);
  return record;
}

Bytes EncodeHeader(std::string_view tag) {
  Bytes header(90, 0x20);
  header[0] = 0x30;
  header[1] = 0x37;
  header[2] = 0x30;
  header[3] = 0x37;
  // A tag longer than four characters is cut, and a shorter one leaves spaces from the fill above
  // in its place.
  for (std::size_t i = 0; i < tag.size() && i < 4; ++i)
    header[81 + i] = static_cast<std::uint8_t>(tag[i]);
  return header;
}

BillingFile& BillingFile::Header(std::string_view tag) { return Raw(EncodeHeader(tag)); }

BillingFile& BillingFile::Record(const CallFields& fields) { return Raw(EncodeRecord(fields)); }

BillingFile& BillingFile::Records(int count, const CallFields& fields) {
  for (int i = 0; i < count; ++i) Record(fields);
  return *this;
}

// Header and Record both append through here, so the bytes lie in the order of the calls.
BillingFile& BillingFile::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// `count` must not exceed the size, or the unsigned subtraction wraps round.
BillingFile& BillingFile::TruncateBy(std::size_t count) {
  bytes_.resize(bytes_.size() - count);
  return *this;
}

// Changes only bytes already appended; `at` throws std::out_of_range for an offset past the end.
BillingFile& BillingFile::SetByte(std::size_t offset, std::uint8_t value) {
  bytes_.at(offset) = value;
  return *this;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  // Binary mode matters where text mode translates line ends: a 0x0A among the packed digits would
  // otherwise grow into two bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string WriteBillingFile(const std::string& path, const BillingFile& file) {
  WriteFile(path, file.bytes());
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace varnel::testing
