#pragma once
// Every type the program uses, registered before anything loads: the engine's
// modules, then the services, then the game. Tests call the part they use.
#include "engine/audio/audio_types.h"
#include "engine/camera/camera_types.h"
#include "engine/input/input_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/tween/tween_types.h"
#include "engine/ui/ui_types.h"

namespace md {

inline void RegisterEngineTypes() {
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterUiTypes();
  RegisterAudioTypes();
  RegisterCameraTypes();
  RegisterInputTypes();
  RegisterTweenTypes();
}

// The services and the game, after the engine (defined in register_types.cpp,
// which links them).
void RegisterAllTypes();

}  // namespace md
