// SHA-256, by which a load tells whether a file's bytes are those of an earlier
// import.
#ifndef VARNEL_STORE_SHA256_H_
#define VARNEL_STORE_SHA256_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

// SHA-256 over bytes fed in pieces. A copy of the object carries the state
// on, so that the digest of a prefix and of the whole come from one pass.
class Sha256 {
 public:
  // Uses the processor's SHA instructions where it has them, unless told
  // not to.
  explicit Sha256(bool processor_instructions = true);

  void Update(std::span<const std::uint8_t> bytes);
  void Update(std::string_view text) {
    Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  // The digest of everything fed so far; the object itself is left as it
  // was.
  std::array<std::uint8_t, 32> Digest() const;
  // The same as 64 lower-case hex digits.
  std::string HexDigest() const;

 private:
  void Compress(const std::uint8_t* data, std::size_t blocks);
  void CompressPlain(const std::uint8_t* block);

  bool fast_ = false;  // the processor has SHA instructions
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_STORE_SHA256_H_
