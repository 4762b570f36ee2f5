#pragma once
// A full screen of the HUD (the store) that covers the start screen: while
// its object is shown, the listed elements are hidden; when it hides, each
// takes back the state it had. The 3D view shows through where the screen
// leaves room, so the elements behind must go rather than be painted over.
#include <vector>

#include "engine/core/component.h"

namespace md {

class ScreenCover : public Component {
 public:
  std::vector<Object*> covered;

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<bool> wasShown_;
};

}  // namespace md
