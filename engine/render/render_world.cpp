/*
 * Holds the one shared RenderWorld, built on first use.
 */
#include "engine/render/render_world.h"

namespace md {

RenderWorld& RenderWorld::Get() {
  static RenderWorld w;
  return w;
}

}  // namespace md
