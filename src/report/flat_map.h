#ifndef VARNEL_REPORT_FLAT_MAP_H_
#define VARNEL_REPORT_FLAT_MAP_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace varnel {

// A hash table with open addressing for the report's counts: keys and values
// in two flat arrays, no node per entry. `Key{}` marks a free slot and is
// never stored; Key has empty_slot() to tell it.
template <typename Key, typename Value, typename Hash>
class FlatMap {
 public:
  // The value of `key`, a Value{} put in first when the key is new.
  Value& operator[](const Key& key) {
    if (2 * (size_ + 1) > keys_.size()) Grow();
    std::size_t slot = Slot(key);
    if (keys_[slot].empty_slot()) {
      keys_[slot] = key;
      ++size_;
    }
    return values_[slot];
  }

  std::size_t size() const { return size_; }

  // Calls f(key, value) for every entry, in no particular order.
  template <typename F>
  void ForEach(F&& f) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (!keys_[i].empty_slot()) f(keys_[i], values_[i]);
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
  // The slot that holds `key`, or the free one where it belongs.
  std::size_t Slot(const Key& key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(Hash()(key)) & mask;
    while (!keys_[slot].empty_slot() && !(keys_[slot] == key)) slot = (slot + 1) & mask;
    return slot;
  }

  void Grow() {
    std::vector<Key> keys(keys_.empty() ? 64 : 2 * keys_.size());
    std::vector<Value> values(keys.size());
    std::swap(keys, keys_);
    std::swap(values, values_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].empty_slot()) continue;
      const std::size_t slot = Slot(keys[i]);
      keys_[slot] = keys[i];
      values_[slot] = values[i];
    }
  }

  std::vector<Key> keys_;
  std::vector<Value> values_;
  std::size_t size_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAT_MAP_H_
