#pragma once
// Asks the in-app review service for its rating prompt. The stage hub calls
// StoreReview when the stage level reaches 10.
#include "engine/core/component.h"

namespace md {

class CustomReviewManager : public Component {
 public:
  static inline CustomReviewManager* instance = nullptr;

  void Awake() override;
  void OnDestroy() override;

  void StoreReview();

 private:
  Routine requireRate();
};

}  // namespace md
