#pragma once
// What the renderer draws: the enabled renderers, trails and effects, kept
// in lists by their components as they are enabled and disabled, so a frame
// never walks the scene.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace md {

class MeshRenderer;
class TrailRenderer;
class ParticleBurst;

struct RenderWorld {
  static RenderWorld& Get();
  std::vector<MeshRenderer*> meshes;
  std::vector<TrailRenderer*> trails;
  std::vector<ParticleBurst*> particles;
  // Effects loaded (in scenes or copies) and not yet destroyed: the room the
  // effect list keeps, so showing one for the first time does not grow it.
  size_t particlesLoaded = 0;

  template <class T>
  static void MakeRoom(std::vector<T*>& list, size_t n) {
    if (list.capacity() < n) list.reserve(std::max(n, 2 * list.capacity()));
  }

  template <class T>
  static void Add(std::vector<T*>& list, T* c) {
    if (c->registryIndex >= 0) return;
    c->registryIndex = int(list.size());
    list.push_back(c);
  }
  template <class T>
  static void Remove(std::vector<T*>& list, T* c) {
    const int i = c->registryIndex;
    if (i < 0 || i >= int(list.size()) || list[size_t(i)] != c) return;
    list[size_t(i)] = list.back();
    list[size_t(i)]->registryIndex = i;
    list.pop_back();
    c->registryIndex = -1;
  }
};

}  // namespace md
