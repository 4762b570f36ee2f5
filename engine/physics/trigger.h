// Trigger bookkeeping, by collider slot: what each trigger held after the last step, and the
// enter / stay / exit events of this step, ordered by trigger slot, then by the
// other collider's slot.
#pragma once

#include <vector>

#include "engine/physics/types.h"

namespace md::physics {

// An event between two collider slots (the world hands out ids).
struct SlotEvent {
  uint32_t trigger;
  uint32_t other;
  TriggerPhase phase;
};

class Triggers {
 public:
  void BeginStep() { events_.clear(); }
  // How many colliders a set may come to hold: a set that grows gets room for
  // that many at once, so sets stop growing after their first growth.
  void SetCapacity(std::size_t n) {
    capacity_ = n;
    // The events of a step: room for every collider in a few triggers at once.
    if (events_.capacity() < 4 * n) events_.reserve(4 * n);
  }
  // `now`: colliders overlapping `trigger` after this step, sorted. Triggers
  // must come in ascending id order.
  void Update(uint32_t trigger, std::vector<uint32_t>& now);
  // Forgets a collider that left the world, without an exit event.
  void Forget(uint32_t other);
  // Forgets everything a trigger held, without exit events.
  void ForgetTrigger(uint32_t trigger);
  const std::vector<SlotEvent>& Events() const { return events_; }
  const std::vector<uint32_t>* Inside(uint32_t trigger) const {
    return trigger < inside_.size() ? &inside_[trigger] : nullptr;
  }

 private:
  std::vector<std::vector<uint32_t>> inside_;  // per trigger collider id
  std::vector<uint32_t> holding_;              // triggers whose set is not empty
  std::vector<SlotEvent> events_;
  std::size_t capacity_ = 0;
};

}  // namespace md::physics
