#pragma once
// The cross-promotion button: plays a looping clip of another game of the
// publisher, drawn by weight from the list each time the button shows and
// each time the application regains focus, and opens that game's store
// page when tapped. The list is config/VideoList.json unless set by code.
#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "services/boot/cp_video_list.h"

namespace md {
class VideoPlayer;
}

namespace Vastel {

class CPButton : public md::Component {
 public:
  md::VideoPlayer* _vp = nullptr;           // set in the scene, else found on this object
  std::shared_ptr<CPVideoList> _videoList;  // set by code, else the "VideoList" resource
  int32_t _mediaIndex = 0;                  // entry now playing

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool hasFocus) override;

  // Stops the clip; nothing calls it.
  void stopPlayback();

 private:
  void shuffleVideo();
  void linkToStore();
  bool isUsable_ = false;  // the list held an entry after the clean-up at wake
};

}  // namespace Vastel
