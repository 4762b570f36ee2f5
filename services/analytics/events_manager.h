#pragma once
// Placeholder until the analytics gateway lands: the operations the stage flow calls.
#include <string>

#include "engine/core/component.h"

namespace md {
class EventsManager : public Component {
 public:
  static inline EventsManager* instance = nullptr;
  void TryStage(int) {}
  void ClearStage(int) {}
};
}  // namespace md
