#pragma once
// The in-app review service: request a review flow (an asynchronous
// operation that ends with an error code, 0 = none, and on success a review
// info), then launch the flow with that info (another operation). The local
// stand-in completes the request on the next frame; the launch shows the
// rating card while the overlay is attached and otherwise ends at once.
#include <memory>
#include <string>

namespace md::sdk {

struct ReviewInfo {
  std::string token;
};

struct ReviewOperation {
  bool isDone = false;
  int error = 0;                     // 0 = no error
  std::shared_ptr<ReviewInfo> info;  // set by a successful request
};

class ReviewService {
 public:
  virtual ~ReviewService() = default;
  virtual std::shared_ptr<ReviewOperation> RequestReviewFlow() = 0;
  virtual std::shared_ptr<ReviewOperation> LaunchReviewFlow(std::shared_ptr<ReviewInfo> info) = 0;
};

struct LocalReviewStats {
  int requests = 0;
  int launches = 0;
  int lastStars = -1;  // the last answer: 1-5, 0 "Not now", -1 none yet
};

// A new review manager, as the game makes one per prompt.
std::unique_ptr<ReviewService> MakeReviewManager();
// Replaces what MakeReviewManager makes (nullptr: the local stand-in).
void SetReviewFactory(std::unique_ptr<ReviewService> (*factory)());
// The stand-in's counts over the run; request error to answer with (tests).
LocalReviewStats& LocalReviewCounts();
void SetLocalReviewRequestError(int error);

}  // namespace md::sdk
