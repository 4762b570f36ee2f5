#pragma once
// A trigger volume that takes balls out of play and back to the pool.
#include "engine/core/component.h"

namespace md {

class BallCatcher : public Component {
 public:
  bool isLast = true;  // true: every ball; false: only balls on the merge layer
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace md
