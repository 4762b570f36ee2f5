/*
 * Turns a clock, advanced by real frame time and playbackSpeed, into a frame index and hands that
 * frame's sprite to the target image. Play starts the clock only for a clip that has frames.
 */
#include "engine/ui/video_player.h"

#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/video_clip.h"
#include "engine/ui/graphic.h"

namespace md {

void VideoPlayer::Awake() {
  if (!targetImage) targetImage = gameObject()->GetComponent<Image>();
}

void VideoPlayer::SetClip(VideoClip* c) {
  clip_ = c;
  time_ = 0;
  if (playing_) ShowFrame();
}

void VideoPlayer::Play() {
  playing_ = clip_ && clip_->frameCount() > 0;
  if (playing_) ShowFrame();
}

void VideoPlayer::Stop() {
  playing_ = false;
  time_ = 0;
}

void VideoPlayer::Update() {
  if (!playing_) return;
  time_ += double(Time::realDeltaTime()) * playbackSpeed;
  const double length = clip_->length();
  if (time_ >= length) {
    if (isLooping && length > 0) {
      // The remainder keeps the overshoot, so a loop loses no time: in a 2 s clip, 2.03 s goes on
      // at 0.03 s.
      time_ = std::fmod(time_, length);
    } else {
      // A clip that does not loop stays on its last frame.
      time_ = length;
      ShowFrame();
      playing_ = false;
      return;
    }
  }
  ShowFrame();
}

void VideoPlayer::ShowFrame() {
  const int n = clip_ ? clip_->frameCount() : 0;
  if (n == 0) return;
  int f = int(std::floor(time_ * clip_->frameRate));
  // A time at or past the end gives the last frame and a negative one frame 0, so the index stays
  // inside the strip.
  f = f < 0 ? 0 : f >= n ? n - 1 : f;
  frame_ = f;
  if (targetImage) targetImage->SetSprite(clip_->frames[size_t(f)]);
}

MD_REGISTER(VideoPlayer) {
  t.Field("isLooping", &VideoPlayer::isLooping);
  t.Field("playbackSpeed", &VideoPlayer::playbackSpeed);
  t.Field("targetImage", &VideoPlayer::targetImage);
  t.Op("Play", &VideoPlayer::Play);
  t.Op("Stop", &VideoPlayer::Stop);
}

}  // namespace md
