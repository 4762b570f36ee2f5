#pragma once
// A multiplier gate "X n": the stage layout gives it its value, its segment
// level and the last-segment mark. The multiplying itself comes with the
// course pieces.
#include "engine/core/component.h"

namespace md {

class CalcBrick : public Component {
 public:
  int calcValue = 2;
  int calcLevel = 0;
  bool isLastBrick = false;

  void SetCalcValue(int v) { calcValue = v; }
  void SetCalcLevel(int level) { calcLevel = level; }
  void SetLastBrick() { isLastBrick = true; }
};

}  // namespace md
