// The slots that bodies and colliders live in: a dense array of records, a
// free list that hands back the most recently freed slot first, and a
// generation per slot, raised at each release, so that an id names one life
// of its slot and no other.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/types.h"

namespace md::physics {

// T has `bool alive`, `uint16_t generation` and `uint32_t nextFree`.
template <class T>
class SlotPool {
 public:
  // A slot for a new record, reset to T's defaults under the slot's current
  // generation; kNoSlot when every slot is taken.
  uint32_t Acquire() {
    uint32_t slot;
    if (free_ != kNoSlot) {
      slot = free_;
      free_ = items_[slot].nextFree;
    } else {
      if (items_.size() >= kMaxSlots) return kNoSlot;
      slot = uint32_t(items_.size());
      items_.emplace_back();
    }
    T& t = items_[slot];
    const uint16_t generation = t.generation;
    t = T();
    t.generation = generation;
    t.alive = true;
    return slot;
  }

  // Ends the slot's record: its ids go stale, and the slot is the next one
  // Acquire hands out.
  void Release(uint32_t slot) {
    T& t = items_[slot];
    t.alive = false;
    t.generation = uint16_t((t.generation + 1) & kGenerationMask);
    t.nextFree = free_;
    free_ = slot;
  }

  // Whether the id names the record now in its slot.
  template <class Kind>
  bool IsLive(Id<Kind> id) const {
    const uint32_t s = id.Slot();
    return s < items_.size() && items_[s].alive && items_[s].generation == id.Generation();
  }

  template <class IdType>
  IdType IdOf(uint32_t slot) const {
    return IdType::Make(slot, items_[slot].generation);
  }

  T& operator[](size_t slot) { return items_[slot]; }
  const T& operator[](size_t slot) const { return items_[slot]; }
  size_t size() const { return items_.size(); }
  size_t capacity() const { return items_.capacity(); }
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }

 private:
  std::vector<T> items_;
  uint32_t free_ = kNoSlot;
};

}  // namespace md::physics
