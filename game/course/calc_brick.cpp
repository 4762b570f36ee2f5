#include "game/course/calc_brick.h"

#include "engine/core/registry.h"

namespace md {

MD_REGISTER(CalcBrick) {
  t.Field("calcValue", &CalcBrick::calcValue);
  t.Field("calcLevel", &CalcBrick::calcLevel);
}

}  // namespace md
