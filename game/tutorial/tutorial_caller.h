#pragma once
// A trigger volume of the course that calls the colour lesson when the first
// ball enters it, once per stage and only at stage level 0. A second trigger
// (`isSecond`) teaches only while the balls are not in their default colour.
#include "engine/core/component.h"

namespace md {

class BoxCollider;

class TutorialCaller : public Component {
 public:
  bool isSecond = false;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider* other) override;
  void ResetTutoCollider();

 private:
  BoxCollider* Box() const;
  bool subscribed_ = false;
};

}  // namespace md
