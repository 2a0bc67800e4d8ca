// Counts the calls of one file that have the same fields, in the order of
// the file, for the rank that each one's key carries.
#ifndef VARNEL_STORE_CALL_RANKS_H_
#define VARNEL_STORE_CALL_RANKS_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace varnel {

// An open-addressing set of the fingerprints seen (CallDigest), 8 bytes a
// slot and at most three quarters full: 10.7 to 21.3 bytes for each call of
// the file when it is made for them at once, half as much again while it
// grows. The few that come again are counted apart. Two calls whose fingerprints collide rank as
// one: the later one gets rank 2, a key as distinct and as repeatable as any.
class CallRanks {
 public:
  // 1 for the first call with this fingerprint (not 0), 2 for the next, and
  // so on.
  std::uint64_t Next(std::uint64_t fingerprint);
  // Starts to bring the slot of a fingerprint to come into the cache: a
  // file's table is larger than the caches, and a load that asks this some
  // calls ahead waits for memory far less.
  void Prefetch(std::uint64_t fingerprint) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[fingerprint & (slots_.size() - 1)], 1);
  }
  // Makes room for `calls` calls at once, which spares the growing.
  void Reserve(std::uint64_t calls);
  // Forgets every call and gives the memory back.
  void Clear();

 private:
  void Grow(std::size_t slots);

  std::vector<std::uint64_t> slots_;  // 0 for an empty slot
  std::size_t used_ = 0;
  std::unordered_map<std::uint64_t, std::uint64_t> repeats_;  // fingerprint: rank so far
};

}  // namespace varnel

#endif  // VARNEL_STORE_CALL_RANKS_H_
