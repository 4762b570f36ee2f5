#pragma once
// Scene-wide look: fog and ambient light, from the scene's "render" section:
//
//   "render": {"fog": true, "fogMode": "Linear", "fogColor": "#8fd3ff",
//              "fogStartDistance": 20, "fogEndDistance": 70, "ambientLight": "#6a7080"}
//
// The values are plain statics, so the game sets the fog colour at run time
// (RenderSettings::fogColor = ...). A scene with a "render" section resets
// them to the defaults when it becomes active, then applies the section.
#include "engine/core/color.h"

namespace md {

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
  static bool fog;
  static FogMode fogMode;
  static Color fogColor;
  static float fogStartDistance;
  static float fogEndDistance;
  static float fogDensity;
  static Color ambientLight;
  static void Reset();
};

}  // namespace md
