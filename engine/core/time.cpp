/*
 * Forwards the static calls to the engine that is current at that moment, so nothing is stored
 * here and a change of engine takes effect at the next call.
 */
#include "engine/core/time.h"

#include "engine/core/engine.h"

namespace md {

// Needs a current engine: the pointer is dereferenced as it is.
static Engine& E() {
  return *Engine::current();
}
double Time::time() {
  return E().time();
}
float Time::deltaTime() {
  return E().deltaTime();
}
double Time::realTime() {
  return E().realTime();
}
float Time::realDeltaTime() {
  return E().realDeltaTime();
}
float Time::timeScale() {
  return E().timeScale();
}
void Time::SetTimeScale(float s) {
  E().SetTimeScale(s);
}
float Time::fixedDeltaTime() {
  return E().fixedDeltaTime();
}
void Time::SetFixedDeltaTime(float s) {
  E().SetFixedDeltaTime(s);
}
void Time::RestartFixedSteps() {
  E().RestartFixedSteps();
}
int Time::targetFrameRate() {
  return E().targetFrameRate();
}
void Time::SetTargetFrameRate(int f) {
  E().SetTargetFrameRate(f);
}

}  // namespace md
