// Billing files built in memory for the tests, benchmarks and fuzzer: records
// from their fields, headers from their tags, cuts and changed bytes.
#ifndef VARNEL_TESTS_BILLING_BILLING_FILE_H_
#define VARNEL_TESTS_BILLING_BILLING_FILE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex text, spaces ignored: "98 41 FF".
Bytes Hex(std::string_view hex);

// The fields of one call record as a test states them.
struct CallFields {
  std::string called = "9841234560";
  std::string calling = "23456";
  std::uint32_t duration_ms = 125000;
  std::array<std::uint8_t, 3> clock = {20, 30, 5};
  std::uint16_t incoming_group = 17;
  std::uint32_t units = 3;
  std::uint16_t outgoing_group = 101;
  std::uint32_t alternate_units = 3;
};

// Digits packed two a byte, a 0 as code A so that no byte loses its high
// digit, an odd count closed by filler F, the rest FF.
std::array<std::uint8_t, 10> PackDigits(std::string_view digits);

Bytes EncodeRecord(const CallFields& fields);

// A 90-byte section header: the marker, then `tag` at offsets 81 to 84.
Bytes EncodeHeader(std::string_view tag);

// Builds a billing file piece by piece.
class BillingFile {
 public:
  BillingFile& Header(std::string_view tag);
  BillingFile& Record(const CallFields& fields = {});
  BillingFile& Records(int count, const CallFields& fields = {});
  BillingFile& Raw(const Bytes& bytes);
  BillingFile& TruncateBy(std::size_t count);
  BillingFile& SetByte(std::size_t offset, std::uint8_t value);

  const Bytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// Writes the bytes to a file.
void WriteFile(const std::string& path, const Bytes& bytes);
// Writes the billing file at `path`, and gives the path back.
std::string WriteBillingFile(const std::string& path, const BillingFile& file);
std::string ReadFile(const std::string& path);

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_BILLING_BILLING_FILE_H_
