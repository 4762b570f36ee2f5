#pragma once
// Placeholder until the review prompt lands.
#include "engine/core/component.h"

namespace md {
class CustomReviewManager : public Component {
 public:
  static inline CustomReviewManager* instance = nullptr;
  void StoreReview() {}
};
}  // namespace md
