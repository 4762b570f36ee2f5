// Triggers after a step: what each trigger holds now, compared with what it
// held, as enter, stay and exit events by id.
#include <algorithm>

#include "engine/physics/world.h"

namespace md::physics {

// Sorts distinct collider slots: a few by comparison, many (a cup's goal
// holding its balls) through a bit per slot, read back in order.
void World::SortSlots(std::vector<uint32_t>& slots) {
  const size_t words = (colliders_.size() + 63) / 64;
  if (slots.size() < 64 || slots.size() * 8 < words) {
    std::sort(slots.begin(), slots.end());
    return;
  }
  slotBits_.assign(words, 0);
  for (uint32_t s : slots) slotBits_[s >> 6] |= 1ull << (s & 63);
  slots.clear();
  for (size_t w = 0; w < words; ++w)
    for (uint64_t bits = slotBits_[w]; bits; bits &= bits - 1)
      slots.push_back(uint32_t(w * 64 + size_t(__builtin_ctzll(bits))));
}

void World::UpdateTriggers() {
  triggers_.SetCapacity(colliders_.size());
  if (events_.capacity() < 4 * colliders_.size()) events_.reserve(4 * colliders_.size());
  if (inside_.capacity() < colliders_.size()) inside_.reserve(colliders_.size());
  for (uint32_t tid : triggerList_) {
    const Shape& t = colliders_[tid];
    const Body& tb = bodies_[t.body];
    Aabb bounds = WorldBounds(t, tb);
    uint32_t mask = layerMask_[t.layer];
    const bool sphere = t.shape == ShapeType::Sphere;
    const glm::vec3 center = WorldCenter(t, tb);
    const Obb box = sphere ? Obb{} : WorldBox(t, tb);
    auto overlaps = [&](const GridSphere& s) {
      glm::vec3 p(s.x, s.y, s.z);
      return sphere ? SphereOverlapsSphere(center, t.radius, p, s.r)
                    : SphereOverlapsBox(p, s.r, box);
    };
    inside_.clear();
    // Dynamic spheres from the grid.
    grid_.ForEachInBox(bounds.lo - glm::vec3(maxRadius_), bounds.hi + glm::vec3(maxRadius_),
                       [&](uint32_t e) {
                         if (!((mask >> grid_.Layer(e)) & 1u) || grid_.Body(e) == t.body) return;
                         if (overlaps(grid_.Sphere(e))) inside_.push_back(grid_.ColliderOf(e));
                       });
    // Static and kinematic spheres (balls held by the launcher).
    for (uint32_t cid : surfaces_) {
      const Shape& c = colliders_[cid];
      if (c.shape != ShapeType::Sphere || c.body == t.body || !((mask >> c.layer) & 1u)) continue;
      if (ShapesOverlap(t, c)) inside_.push_back(cid);
    }
    SortSlots(inside_);
    triggers_.Update(tid, inside_);
  }
  // The events as the callers know the colliders: by id.
  events_.clear();
  for (const SlotEvent& e : triggers_.Events())
    events_.push_back({ColliderIdOf(e.trigger), ColliderIdOf(e.other), e.phase});
}

}  // namespace md::physics
