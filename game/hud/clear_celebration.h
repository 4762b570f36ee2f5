#pragma once
// The clear's celebration: a heavy vibration pulse, and confetti raining over
// the whole screen for about three seconds (not with "Reduce motion"). The
// pieces are the children of its object (small UI images); their colours,
// sizes, speeds, sway and spin are drawn from the "effects" stream.
#include <vector>

#include "engine/core/component.h"

namespace md {

class Image;
class RectTransform;

class ClearCelebration : public Component {
 public:
  static ClearCelebration* instance;

  // Speeds in screen heights a second, and how far above the top (in screen
  // heights) the pieces start: the rain lasts about the same on every shape.
  float fallSpeedMin = 0.3f, fallSpeedMax = 0.55f;
  float spread = 0.35f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;

  void Celebrate();
  void StopCelebration();
  bool raining() const { return raining_; }

 private:
  struct Piece {
    RectTransform* rt = nullptr;
    Image* image = nullptr;
    glm::vec2 at{0}, size{0};
    float fall = 0, swayAmp = 0, swayFreq = 0, swayPhase = 0, spin = 0, angle = 0, flip = 0;
    bool live = false;
  };
  std::vector<Piece> pieces_;
  bool raining_ = false;
  float time_ = 0;
};

}  // namespace md
