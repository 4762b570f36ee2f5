#pragma once
// The balls' looks: applies the chosen skin to the shared materials and owns
// the colour state of the running stage (A or B). Each allowed tap switches
// every ball between the two states and raises the colour-change event.
#include <array>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Material;
class Texture;

class BallController : public Component {
 public:
  static BallController* instance;
  using Mats = std::array<Material*, 2>;
  using Cols = std::array<Color, 2>;
  using Texs = std::array<Texture*, 2>;

  Material* mainMat = nullptr;
  Material* mainCupMat = nullptr;
  Mats colSet{}, popCornColSet{}, coinColSet{}, jewealyColSet{}, starColSet{}, candyColSet{};
  Material* trailMat = nullptr;
  Cols trailCol{};
  Material* nextCupEffectMat = nullptr;
  std::array<Color, 3> nextCupColors{};
  Cols mainColSet{}, emColSet{};
  Cols popMainColSet{}, popEmColSet{};
  Cols coinMainColSet{}, coinEmColSet{};
  Cols jewealyMainColSet{}, jewealyEmColSet{};
  Cols starMainColSet{}, starEmColSet{};
  Cols candyMainColSet{}, candyEmColSet{};
  std::array<Color, 6> otherCupColSet{}, otherCupEmColSet{};
  Texs popCornTextureSet{}, coinTextureSet{}, candyTextureSet{};
  Mats brickMats{};
  std::array<Color, 12> brickColSet{}, brickEmColSet{};
  // The shapes that tell the two states apart without colour (the "Shapes"
  // setting): `markTextures[k]` is drawn over every ball in state k, and
  // `markMats[k]` is the material of the marks on the gates that take state
  // k (gate material k), shown only while the setting is on.
  Texs markTextures{};
  Mats markMats{};
  float wait = 0.1f;  // minimum time between two colour switches
  bool isStart = false;
  bool isDefaultColor = true;
  bool isTouch = true;
  int skinNum = 0;
  bool isShapes = false;  // the state marks are shown
  // Game time at which the running cool-down ends.
  double touchReadyAt = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  void SetSkinNum(int newSkinNum);
  void StartBall() { isStart = true; }
  void StopBall() { isStart = false; }
  bool GetBallColor() const { return isDefaultColor; }
  void ColorChangeTutorialEnd();
  void ResetBallController();
  void ChangeColor();
  // The "Shapes" setting: shows or hides the state marks on the balls and
  // the gates at once and keeps the choice in the preference store.
  void SetShapes(bool on);
  void ToggleShapes() { SetShapes(!isShapes); }
  bool GetShapes() const { return isShapes; }

  // The colours of skin s in state k (0 = A, 1 = B).
  struct Look {
    Color ball, ballEm, cup, cupEm, tint;
    Texture* texture;
  };
  Look LookOf(int s, int k) const;

 private:
  void ChangeBallMat();
  // Puts the marks of the current state on the shared materials, or none.
  void ApplyShapes();
  // The gate marks' tint alpha from the scene, restored when shown.
  std::array<float, 2> markAlpha_{};
  bool CoolDownOver();
  Routine TouchDelay();
};

}  // namespace md
