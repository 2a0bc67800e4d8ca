// SHA-256's rounds, by the processor's SHA instructions where it has them and
// by the plain rounds elsewhere.
#include "store/sha256.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// cpuid.h and the target attribute below belong to GCC and Clang on x86-64. Elsewhere fast_ keeps
// its default of false and the plain rounds do all the work.
#define VARNEL_SHA_NI 1
#endif

namespace varnel {
namespace {

// In round order, since the SHA instructions' path loads four neighbours at a time, from index 4 *
// step.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#ifdef VARNEL_SHA_NI

// Asked once: the answer never changes, and the question is slow (in a
// virtual machine a trip to the host), while a load makes a hash for each
// call it keys.
bool HasShaInstructions() {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Gives 0 where the processor has no leaf 7, and so no SHA instructions to report.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool sha = (ebx & (1u << 29)) != 0;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    // Asked for besides SHA because the state is rearranged with _mm_blend_epi16, an SSE4.1
    // instruction.
    const bool sse41 = (ecx & (1u << 19)) != 0;
    return sha && sse41;
  }();
  return has;
}

// The processor's own SHA-256 rounds, which hash a file's bytes about ten
// times as fast as the plain rounds: every load hashes the whole file before
// its first row goes in. Four rounds a step, on a window of four message
// vectors that the schedule instructions refill.
__attribute__((target("sha,sse4.1"))) void CompressWithShaInstructions(
    std::array<std::uint32_t, 8>& state, const std::uint8_t* data, std::size_t blocks) {
  // Reverses the bytes within each 32-bit word, as SHA-256 reads its words big-endian: the bytes
  // 61 62 63 80 become the word 0x61626380.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i swapped =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
  // Holds e to h for now. The round instruction wants a, b, e, f in one register and c, d, g, h in
  // the other, so abef must be taken from this one before the blend overwrites its upper half.
  __m128i cdgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
  __m128i abef = _mm_alignr_epi8(swapped, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, swapped, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    // Kept because a block's result is the sum of the state before it and the state after its 64
    // rounds.
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i w[4];
    for (int step = 0; step < 16; ++step) {
      __m128i& current = w[step % 4];
      if (step < 4) {
        current = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * step)), byte_swap);
      }
      __m128i message = _mm_add_epi32(
          current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * step])));
      // Does two rounds with the low two words of message and gives the new a, b, e, f, while the
      // old abef now serves as c, d, g, h. The second call below swaps the roles back, so both
      // names are right again at the end of a step.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // Steps 3 to 14 each finish the vector the next step uses, twelve vectors for words 16 to
      // 63. The alignr picks the words seven back: at step 3, words 9 to 12 for words 16 to 19.
      if (step >= 3 && step < 15) {
        __m128i& next = w[(step + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, w[(step + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, current);
      }
      // Brings the upper two words down, where the round instruction reads them.
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
      // Starts the refill of the oldest vector, which is finished two steps later. It must come
      // after the block above, which still reads that vector as it was. Past step 12 no later
      // vector needs it.
      if (step >= 1 && step < 13) {
        __m128i& previous = w[(step + 3) % 4];
        previous = _mm_sha256msg1_epu32(previous, current);
      }
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  // Undoes the rearrangement, so that state_ holds a to h in order, as CompressPlain and Digest
  // read it.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

}  // namespace

Sha256::Sha256([[maybe_unused]] bool processor_instructions)
    :
#ifdef VARNEL_SHA_NI
      fast_(processor_instructions && HasShaInstructions()),
#endif
      state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
}

// Whole blocks are hashed straight from the caller's memory, and only a remainder under 64 bytes
// is kept in pending_. After 40 bytes, a piece of 100 gives 24 to fill the first block, 64 hashed
// in place and 12 left pending.
void Sha256::Update(std::span<const std::uint8_t> bytes) {
  total_ += bytes.size();
  if (pending_size_ > 0) {
    const std::size_t take = std::min(bytes.size(), pending_.size() - pending_size_);
    std::copy_n(bytes.begin(), take, pending_.begin() + pending_size_);
    pending_size_ += take;
    bytes = bytes.subspan(take);
    // Without this return the code below would set pending_size_ to 0 and lose the bytes just
    // gathered.
    if (pending_size_ < pending_.size()) return;
    Compress(pending_.data(), 1);
    pending_size_ = 0;
  }
  const std::size_t blocks = bytes.size() / 64;
  if (blocks > 0) Compress(bytes.data(), blocks);
  bytes = bytes.subspan(blocks * 64);
  std::copy(bytes.begin(), bytes.end(), pending_.begin());
  pending_size_ = bytes.size();
}

std::array<std::uint8_t, 32> Sha256::Digest() const {
  // The padding goes into a copy, so more bytes can be fed to this object afterwards.
  Sha256 last = *this;
  // Taken from this object's total_, as the copy's also counts the padding.
  const std::uint64_t bits = total_ * 8;
  const std::uint8_t one = 0x80;
  last.Update(std::span(&one, 1));
  const std::array<std::uint8_t, 64> zeros{};
  // The zeros must end 8 bytes short of a block's end, where the length goes. With 4 bytes pending
  // that takes 52 zeros; with 60 it takes 60, which run into a further block. The most is 63, so
  // `zeros` is long enough.
  const std::size_t room = (last.pending_size_ <= 56 ? 56 : 120) - last.pending_size_;
  last.Update(std::span(zeros).first(room));
  std::array<std::uint8_t, 8> length;
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  // Completes the block exactly, so Update compresses it at once and last.state_ is final.
  last.Update(length);
  std::array<std::uint8_t, 32> digest;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<std::uint8_t>(last.state_[i / 4] >> (24 - 8 * (i % 4)));
  }
  return digest;
}

std::string Sha256::HexDigest() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (std::uint8_t byte : Digest()) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
  }
  return text;
}

// `data` must hold 64 bytes for each of `blocks`. Either path leaves the same state.
void Sha256::Compress(const std::uint8_t* data, std::size_t blocks) {
#ifdef VARNEL_SHA_NI
  if (fast_) {
    CompressWithShaInstructions(state_, data, blocks);
    return;
  }
#endif
  for (; blocks > 0; --blocks, data += 64) CompressPlain(data);
}

void Sha256::CompressPlain(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w;
  for (int i = 0; i < 16; ++i) {
    // Widened before the shift, as a byte promoted to a signed int and moved by 24 could reach the
    // sign bit.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // `auto` makes a copy, so state_ keeps its old values for the sums at the end.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
    const std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // Moved from h upwards, so that each variable is read before it is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) state_[i] += add[i];
}

}  // namespace varnel
