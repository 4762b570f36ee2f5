/*
 * Puts itself on the input module's list while enabled, so that BeginFrame refreshes isFinger
 * after applying the frame's events.
 */
#include "engine/input/finger_tracker.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/input/input_module.h"

namespace md {

void FingerTracker::Refresh() {
  // A press and release within one frame leaves GetPointer false, and only GetPointerDown shows
  // the tap.
  const bool pressed = Input::GetPointer() || Input::GetPointerDown();
  isFinger = pressed && !(ignoreStartedOverGui && Input::pressStartedOverUi());
}

void FingerTracker::OnEnable() {
  auto& list = InputModule::Get().trackers_;
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  Refresh();
}

void FingerTracker::OnDisable() {
  auto& list = InputModule::Get().trackers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  isFinger = false;
}

MD_REGISTER(FingerTracker) {
  t.Field("ignoreStartedOverGui", &FingerTracker::ignoreStartedOverGui);
}

}  // namespace md
