#pragma once
// Video clips: short looping animations kept as an image strip, square frames
// side by side from left to right in one PNG under the asset root. A clip
// knows its frame rate; each frame is a sprite of the strip, so a UI image
// shows a frame by taking its sprite.
//
// The strip's header is read when the clip loads; its pixels are decoded on
// first draw, so headless runs never decode them.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/named_library.h"

namespace md {

struct Sprite;

struct VideoClip {
  std::string file;  // as given, relative to the asset root
  float frameRate = 12.f;
  std::vector<Sprite*> frames;

  int frameCount() const { return int(frames.size()); }
  // Seconds of one pass through the frames.
  double length() const { return frameRate > 0 ? double(frames.size()) / frameRate : 0.0; }
};

// The most frames a strip may hold: a clip is a short loop (the shipped ones
// have 12 to 16 frames), and 600 frames are 50 s at 12 frames a second.
inline constexpr int kMaxClipFrames = 600;

class VideoClipLibrary {
 public:
  static VideoClipLibrary& Get();
  // The clip of `file` at `frameRate` frames a second (loaded once per file
  // and rate). nullptr, with the reason in `error`, when the file is missing,
  // is not an image, is not a whole number of square frames or holds more
  // than kMaxClipFrames of them; or when the frame rate is not above 0.
  VideoClip* Load(const std::string& file, float frameRate, std::string* error);

 private:
  // Keyed by file and frame rate.
  NamedLibrary<VideoClip> clips_{"video clip"};
};

}  // namespace md
