/*
 * Runs review requests and launches as shared operations whose isDone flag tells the caller when
 * they end. A request ends in a zero-delay callback; a launch ends when its card is answered, when
 * a newer launch takes the screen, or in such a callback when no overlay is attached. The counts,
 * the chosen error and the operation on screen are file-level state, so every LocalReview shares
 * them and they outlast each manager.
 */
#include "services/sdk/review.h"

#include <spdlog/spdlog.h>

#include "engine/platform/main_thread.h"
#include "services/sdk/overlay.h"

namespace md::sdk {

namespace {

std::unique_ptr<ReviewService> (*g_factory)() = nullptr;
LocalReviewStats g_stats;
int g_requestError = 0;
std::shared_ptr<ReviewOperation> g_cardOp;  // the launch whose card is on screen

void AnswerCard(int stars) {
  if (!g_cardOp) return;
  g_stats.lastStars = stars;
  g_cardOp->isDone = true;
  g_cardOp.reset();
}

class LocalReview final : public ReviewService {
 public:
  std::shared_ptr<ReviewOperation> RequestReviewFlow() override {
    ++g_stats.requests;
    auto op = std::make_shared<ReviewOperation>();
    // Read now, not in the callback, so changing the error afterwards does not touch a request
    // already under way.
    const int error = g_requestError;
    platform::AfterRealSeconds(0, [op, error] {
      op->error = error;
      if (error == 0) op->info = std::make_shared<ReviewInfo>(ReviewInfo{"local"});
      op->isDone = true;
    });
    return op;
  }

  std::shared_ptr<ReviewOperation> LaunchReviewFlow(std::shared_ptr<ReviewInfo> info) override {
    auto op = std::make_shared<ReviewOperation>();
    if (!info) {
      op->error = -1;
      op->isDone = true;
      return op;
    }
    ++g_stats.launches;
    if (StandInOverlay::attached()) {
      // The replaced launch ends without an answer: its error stays 0 and lastStars keeps its old
      // value.
      if (g_cardOp) g_cardOp->isDone = true;  // one card at a time
      g_cardOp = op;
    } else {
      spdlog::info("review: the rating prompt would show here (no overlay: answered \"Not now\")");
      platform::AfterRealSeconds(0, [op] {
        g_stats.lastStars = 0;
        op->isDone = true;
      });
    }
    return op;
  }
};

struct OverlayHook {
  OverlayHook() {
    auto& p = StandInOverlay::providers();
    p.review = [] { return ReviewCard{g_cardOp != nullptr}; };
    p.answerReview = &AnswerCard;
  }
} g_hook;

}  // namespace

std::unique_ptr<ReviewService> MakeReviewManager() {
  if (g_factory) return g_factory();
  return std::make_unique<LocalReview>();
}

void SetReviewFactory(std::unique_ptr<ReviewService> (*factory)()) {
  g_factory = factory;
}
LocalReviewStats& LocalReviewCounts() {
  return g_stats;
}
void SetLocalReviewRequestError(int error) {
  g_requestError = error;
}

}  // namespace md::sdk
