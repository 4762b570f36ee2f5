#include "engine/physics/trigger.h"

#include <algorithm>

namespace md::physics {

void Triggers::Update(uint32_t trigger, std::vector<uint32_t>& now) {
  if (trigger >= inside_.size()) inside_.resize(trigger + 1);
  std::vector<uint32_t>& before = inside_[trigger];
  // Merge the two sorted sets: only in now = enter, in both = stay, only
  // before = exit.
  size_t i = 0, j = 0;
  while (i < before.size() || j < now.size()) {
    if (j == now.size() || (i < before.size() && before[i] < now[j])) {
      events_.push_back({trigger, before[i++], TriggerPhase::Exit});
    } else if (i == before.size() || now[j] < before[i]) {
      events_.push_back({trigger, now[j++], TriggerPhase::Enter});
    } else {
      events_.push_back({trigger, now[j++], TriggerPhase::Stay});
      ++i;
    }
  }
  bool was = !before.empty();
  // Copied, not swapped: a swap would hand this trigger's buffer to the next
  // trigger, and buffers sized for small triggers would keep growing for big ones.
  // A set that outgrows its buffer takes room for every collider at once.
  if (before.capacity() < now.size()) before.reserve(std::max(now.size(), capacity_));
  before.assign(now.begin(), now.end());
  bool is = !before.empty();
  if (is && !was) {
    holding_.insert(std::lower_bound(holding_.begin(), holding_.end(), trigger), trigger);
  } else if (was && !is) {
    holding_.erase(std::lower_bound(holding_.begin(), holding_.end(), trigger));
  }
}

void Triggers::Forget(uint32_t other) {
  for (size_t k = 0; k < holding_.size();) {
    std::vector<uint32_t>& set = inside_[holding_[k]];
    auto it = std::lower_bound(set.begin(), set.end(), other);
    if (it != set.end() && *it == other) set.erase(it);
    if (set.empty())
      holding_.erase(holding_.begin() + k);
    else
      ++k;
  }
}

void Triggers::ForgetTrigger(uint32_t trigger) {
  if (trigger >= inside_.size() || inside_[trigger].empty()) return;
  inside_[trigger].clear();
  holding_.erase(std::lower_bound(holding_.begin(), holding_.end(), trigger));
}

}  // namespace md::physics
