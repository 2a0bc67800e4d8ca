// The rank table of a file's calls.
#include "store/call_ranks.h"

namespace varnel {
namespace {

// A power of two, kept so by doubling, since probing masks with the size less one.
constexpr std::size_t kFirstSlots = 1024;

}  // namespace

std::uint64_t CallRanks::Next(std::uint64_t fingerprint) {
  // Growing first leaves an empty slot to end the search below: at 1024 slots, 768 used ones bring
  // the doubling.
  if (4 * (used_ + 1) > 3 * slots_.size()) Grow(slots_.empty() ? kFirstSlots : 2 * slots_.size());
  // A fingerprint is digest bits already: its low bits spread the slots.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = fingerprint & mask;; slot = (slot + 1) & mask) {
    // The first repeat enters the map at 1 and leaves as 2; a third sighting finds 2 and returns
    // 3.
    if (slots_[slot] == fingerprint) return ++repeats_.try_emplace(fingerprint, 1).first->second;
    if (slots_[slot] == 0) {
      slots_[slot] = fingerprint;
      ++used_;
      return 1;
    }
  }
}

void CallRanks::Reserve(std::uint64_t calls) {
  std::size_t slots = kFirstSlots;
  while (4 * calls > 3 * slots) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
}

void CallRanks::Grow(std::size_t slots) {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(slots, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint64_t fingerprint : old) {
    // The old fingerprints all differ, so the first free slot will do without a comparison, and
    // used_ still holds.
    if (fingerprint == 0) continue;
    std::size_t slot = fingerprint & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = fingerprint;
  }
}

void CallRanks::Clear() {
  slots_ = {};
  used_ = 0;
  repeats_ = {};
}

}  // namespace varnel
