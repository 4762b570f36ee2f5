#include "services/analytics/custom_review_manager.h"

#include "engine/core/registry.h"
#include "services/sdk/review.h"

namespace md {

void CustomReviewManager::Awake() {
  if (!instance) instance = this;
}

void CustomReviewManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CustomReviewManager::StoreReview() {
  StartRoutine("requireRate", requireRate());
}

Routine CustomReviewManager::requireRate() {
  std::unique_ptr<sdk::ReviewService> manager = sdk::MakeReviewManager();
  // The waits look through plain pointers (the operations live in this
  // frame): g++ 12 may destroy captures of a temporary in a co_await twice.
  std::shared_ptr<sdk::ReviewOperation> request = manager->RequestReviewFlow();
  const sdk::ReviewOperation* requested = request.get();
  co_await Until([requested] { return requested->isDone; });
  if (request->error != 0) co_return;  // ends silently
  std::shared_ptr<sdk::ReviewOperation> launch = manager->LaunchReviewFlow(request->info);
  const sdk::ReviewOperation* launched = launch.get();
  co_await Until([launched] { return launched->isDone; });
  // Whether the player rated is not observed.
}

MD_REGISTER(CustomReviewManager) {
  t.Op("StoreReview", &CustomReviewManager::StoreReview);
}

}  // namespace md
