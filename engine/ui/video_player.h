#pragma once
// VideoPlayer: plays a video clip into a UI image on the same object (or the
// image set in `targetImage`), one frame of the clip's strip at a time, on
// real time, so a clip keeps its pace while game time stands still. Stop()
// rewinds and leaves the image on the frame it showed; Play() starts from
// the rewound point.
//
// Scene fields: isLooping (default true), playbackSpeed (default 1),
// targetImage (a path to an object with an Image). Bindable: Play, Stop.
#include <cstdint>

#include "engine/core/component.h"

namespace md {

class Image;
struct VideoClip;

class VideoPlayer : public Component {
 public:
  bool isLooping = true;
  float playbackSpeed = 1.f;
  Image* targetImage = nullptr;

  // A new clip rewinds the player; a playing player goes on with the new clip.
  void SetClip(VideoClip* c);
  VideoClip* clip() const { return clip_; }
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  // Seconds into the clip, and the frame shown (-1 before any).
  double time() const { return time_; }
  int frame() const { return frame_; }

  void Awake() override;
  void Update() override;

 private:
  void ShowFrame();
  VideoClip* clip_ = nullptr;
  double time_ = 0;
  int frame_ = -1;
  bool playing_ = false;
};

}  // namespace md
