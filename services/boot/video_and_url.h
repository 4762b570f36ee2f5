#pragma once
// One entry of the cross-promotion list: a game of the publisher, the clip
// that shows it and its store pages.
#include <string>

namespace md {
struct VideoClip;
}

namespace Vastel {

struct VideoAndUrl {
  std::string name;                    // the promoted game, used in messages
  md::VideoClip* videoClip = nullptr;  // the clip to play
  float weight = 1.f;                  // relative chance of being drawn
  std::string iosUrl;                  // store page on iOS
  std::string androidUrl;              // store page on Android

  // The store page of the running platform (iOS: iosUrl; otherwise androidUrl).
  const std::string& url() const;
};

}  // namespace Vastel
