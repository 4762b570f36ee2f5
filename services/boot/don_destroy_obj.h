#pragma once
// Marks its object to survive scene loads.
#include "engine/core/component.h"

namespace md {

class DonDestroyObj : public Component {
 public:
  void Awake() override;
};

}  // namespace md
