// FlatMap, the open-addressing hash table the report counts into.
#ifndef VARNEL_REPORT_FLAT_MAP_H_
#define VARNEL_REPORT_FLAT_MAP_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace varnel {

// A hash table with open addressing for the report's counts: every key with
// its value in one flat array, so that a lookup costs about one cache line,
// and no node per entry. `Key{}` marks a free slot and is never stored; Key
// has empty_slot() to tell it. Hash is stateless; a caller that has hashed a
// key already, to choose among several tables, passes the hash on.
template <typename Key, typename Value, typename Hash>
class FlatMap {
 public:
  // The value of `key`, a Value{} put in first when the key is new.
  Value& operator[](const Key& key) { return Find(key, Hash()(key)); }
  Value& Find(const Key& key, std::uint64_t hash) {
    // At most three quarters full, so that probing stays short.
    if (4 * (size_ + 1) > 3 * slots_.size()) Grow();
    Slot& slot = slots_[Place(key, hash)];
    if (slot.key.empty_slot()) {
      slot.key = key;
      ++size_;
    }
    return slot.value;
  }

  // Asks the processor to fetch the slot where a key of `hash` would be
  // looked for first, so that a later Find need not wait for memory.
  void Prefetch(std::uint64_t hash) const {
#if defined(__GNUC__)
    if (!slots_.empty())
      __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
#endif
  }

  std::size_t size() const { return size_; }

  // Calls f(key, value) for every entry, in no particular order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (!slot.key.empty_slot()) f(slot.key, slot.value);
    }
  }

  // Adds every entry of `other` with `add(value, other_value)`, and leaves
  // `other` empty.
  template <typename Add>
  void MergeFrom(FlatMap& other, Add&& add) {
    if (other.size_ > size_) std::swap(*this, other);
    other.ForEach([&](const Key& key, const Value& value) { add((*this)[key], value); });
    other = FlatMap();
  }

 private:
  // A slot of a power of two bytes lies within one cache line.
  static constexpr std::size_t kPackedSize = sizeof(Key) + sizeof(Value);
  static constexpr std::size_t kSlotAlign =
      std::has_single_bit(kPackedSize) && kPackedSize <= 64 ? kPackedSize : alignof(Key);
  struct alignas(kSlotAlign) Slot {
    Key key;
    Value value;
  };

  // The slot that holds `key`, or the free one where it belongs.
  std::size_t Place(const Key& key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (!slots_[at].key.empty_slot() && !(slots_[at].key == key)) at = (at + 1) & mask;
    return at;
  }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    std::swap(old, slots_);
    for (const Slot& slot : old) {
      if (!slot.key.empty_slot()) slots_[Place(slot.key, Hash()(slot.key))] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAT_MAP_H_
