#include "services/boot/cp_button.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/button.h"
#include "engine/ui/video_player.h"

namespace Vastel {

void CPButton::Awake() {
  // 1. The list: set by code, else the resource.
  if (!_videoList) {
    std::string error;
    if (auto loaded = CPVideoList::Load(CPVideoList::kResourceName, &error)) {
      _videoList = std::make_shared<CPVideoList>(std::move(*loaded));
    } else {
      spdlog::error("cross-promotion list: {}", error);
    }
  } else {
    // The clean-up below edits the list: keep the caller's copy as it was.
    _videoList = std::make_shared<CPVideoList>(*_videoList);
  }
  // 2. The player on this object.
  if (!_vp) _vp = gameObject()->GetComponent<md::VideoPlayer>();
  std::vector<VideoAndUrl> empty;
  std::vector<VideoAndUrl>& list = _videoList ? _videoList->list : empty;
  // 3. Drop the entries that cannot be shown or followed, last to first: no
  // link or no clip, or a link the system opener would refuse at the tap
  // (javascript:, file:, ...).
  for (size_t i = list.size(); i-- > 0;) {
    const VideoAndUrl& e = list[i];
    if (e.androidUrl.empty() || !e.videoClip) {
      spdlog::warn("Removing {} because it does not contain store url or video",
                   md::LogValue(e.name));
    } else if (!md::platform::IsOpenableUrl(e.androidUrl)) {
      spdlog::warn(
          "Removing {} because its store url '{}' is not an http or https address (only those are "
          "opened)",
          md::LogValue(e.name), md::LogValue(e.androidUrl));
    } else {
      continue;
    }
    list.erase(list.begin() + std::ptrdiff_t(i));
  }
  // 4. Heaviest first. An entry moves ahead of another only when it is
  // heavier, so entries of equal weight keep their order.
  std::stable_sort(list.begin(), list.end(),
                   [](const VideoAndUrl& a, const VideoAndUrl& b) { return a.weight > b.weight; });
  // 5. Nothing left to promote: the button goes. So it does when every
  // weight is 0, since an entry of weight 0 is never drawn.
  if (list.empty()) {
    spdlog::error("No CP video and url found!");
    md::Destroy(gameObject());
    return;
  }
  if (list.front().weight <= 0) {
    spdlog::error(
        "cross-promotion: every entry has weight 0, so none can be drawn; the button is removed");
    md::Destroy(gameObject());
    return;
  }
  isUsable_ = true;
  if (!_vp)
    spdlog::error("{}: CPButton needs a VideoPlayer on its object; no clip will play",
                  gameObject()->path());
  // 6. The tap.
  if (auto* button = gameObject()->GetComponentInChildren<md::Button>(true)) {
    std::weak_ptr<void> alive = life();
    button->AddListener([this, alive] {
      if (!alive.expired()) linkToStore();
    });
  }
}

void CPButton::OnEnable() {
  shuffleVideo();
}

void CPButton::OnDisable() {
  stopPlayback();
}

void CPButton::OnApplicationFocus(bool hasFocus) {
  if (hasFocus) {
    shuffleVideo();
  } else {
    stopPlayback();
  }
}

void CPButton::stopPlayback() {
  if (_vp) _vp->Stop();
}

void CPButton::shuffleVideo() {
  if (!isUsable_) return;
  const CPVideoList& videos = *_videoList;
  // 1. A point on the line of all weights.
  float total = 0;
  for (const VideoAndUrl& v : videos.list) total += v.weight;
  float r = md::Random::Stream("promo").Float(0.f, total);
  // 2-3. The entry under it; none (r at the very end) keeps the one before,
  // which is always one of weight above 0 (the heaviest first, at wake).
  for (int32_t i = 0; i < videos.count(); ++i) {
    if (r < videos[i].weight) {
      _mediaIndex = i;
      break;
    }
    r -= videos[i].weight;
  }
  // 4. Play it.
  if (!_vp) return;
  _vp->SetClip(videos[_mediaIndex].videoClip);
  _vp->Play();
}

void CPButton::linkToStore() {
  if (!isUsable_) return;
  const VideoAndUrl& entry = (*_videoList)[_mediaIndex];
  spdlog::info("cross-promotion: opening the store page of {}", md::LogValue(entry.name));
  md::platform::OpenURL(entry.androidUrl);
}

}  // namespace Vastel

namespace md {
MD_REGISTER_NAMED(Vastel::CPButton, CPButton) {
  t.Field("_vp", &Vastel::CPButton::_vp);
}
}  // namespace md
