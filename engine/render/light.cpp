/*
 * Enabled lights add themselves to a shared list in the order they are enabled, and main() returns
 * the front one, so disabling it passes the role to the next.
 */
#include "engine/render/light.h"

#include <algorithm>
#include <vector>

#include "engine/core/registry.h"

namespace md {

namespace {
std::vector<Light*>& Lights() {
  static std::vector<Light*> v;
  return v;
}
}  // namespace

Light* Light::main() {
  return Lights().empty() ? nullptr : Lights().front();
}
glm::vec3 Light::direction() const {
  return transform().forward();
}
void Light::OnEnable() {
  Lights().push_back(this);
}
void Light::OnDisable() {
  // Keeps the order of the remaining lights.
  Lights().erase(std::remove(Lights().begin(), Lights().end(), this), Lights().end());
}

MD_REGISTER(Light) {
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
}

}  // namespace md
