/*
 * Keeps an object's recent positions in a fixed ring, oldest first, and drops them by age.
 * Enabling starts from an empty ring and lists the component with the render world; disabling
 * undoes both, so no streak joins the old place to the new one.
 */
#include "engine/render/trail_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/render_world.h"

namespace md {

void TrailRenderer::Clear() {
  first_ = 0;
  count_ = 0;
}

void TrailRenderer::Sample(double now) {
  while (count_ > 0 && now - point(0).time > time) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  // Ageing above runs even when nothing is emitted, so a stopped trail still runs out.
  if (!emitting) return;
  const glm::vec3 p = transform().position();
  if (count_ > 0) {
    const Point& last = point(count_ - 1);
    if (glm::distance(last.pos, p) < minVertexDistance) {
      // The head follows the object between samples.
      if (count_ > 1) ring_[size_t((first_ + count_ - 1) % kCapacity)] = Point{p, last.time};
      return;
    }
  }
  // A full ring gives up its oldest point: with first_ 5, first_ becomes 6 and the write lands in
  // slot (6 + 31) % 32 = 5.
  if (count_ == kCapacity) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  ring_[size_t((first_ + count_) % kCapacity)] = Point{p, now};
  ++count_;
}

void TrailRenderer::OnEnable() {
  Clear();
  RenderWorld::Add(RenderWorld::Get().trails, this);
}
void TrailRenderer::OnDisable() {
  RenderWorld::Remove(RenderWorld::Get().trails, this);
  Clear();
}

MD_REGISTER(TrailRenderer) {
  t.Field("time", &TrailRenderer::time);
  t.Field("startWidth", &TrailRenderer::startWidth);
  t.Field("endWidth", &TrailRenderer::endWidth);
  t.Field("startColor", &TrailRenderer::startColor);
  t.Field("endColor", &TrailRenderer::endColor);
  t.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
  t.Field("emitting", &TrailRenderer::emitting);
  t.Field("material", &TrailRenderer::material);
  t.Op("Clear", &TrailRenderer::Clear);
}

}  // namespace md
