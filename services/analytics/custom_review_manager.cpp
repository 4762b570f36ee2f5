#include "services/analytics/custom_review_manager.h"

#include "engine/core/registry.h"
#include "engine/sdk/review.h"

namespace md {

void CustomReviewManager::Awake() {
  if (!instance) instance = this;
}

void CustomReviewManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CustomReviewManager::StoreReview() { StartRoutine("requireRate", requireRate()); }

Routine CustomReviewManager::requireRate() {
  std::unique_ptr<sdk::ReviewService> manager = sdk::MakeReviewManager();
  std::shared_ptr<sdk::ReviewOperation> request = manager->RequestReviewFlow();
  co_await Until([request] { return request->isDone; });
  if (request->error != 0) co_return;  // ends silently
  std::shared_ptr<sdk::ReviewOperation> launch = manager->LaunchReviewFlow(request->info);
  co_await Until([launch] { return launch->isDone; });
  // Whether the player rated is not observed.
}

MD_REGISTER(CustomReviewManager) { t.Op("StoreReview", &CustomReviewManager::StoreReview); }

}  // namespace md
