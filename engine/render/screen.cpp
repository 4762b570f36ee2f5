/*
 * Holds the surface size and the four edge insets as shared state and works out the safe rectangle
 * afresh on each call, so size and insets may be set in either order.
 */
#include "engine/render/screen.h"

#include <cmath>

namespace md {

namespace {
int gWidth = Screen::kDefaultWidth;
int gHeight = Screen::kDefaultHeight;
float gLeft = 0, gTop = 0, gRight = 0, gBottom = 0;

float Inset(float v) {
  return std::isfinite(v) && v > 0 ? v : 0.f;
}

// Two opposite insets that leave at least half of `extent`.
void Fit(float& a, float& b, float extent) {
  const float most = extent * 0.5f;
  if (a + b > most) {
    // With extent 540 and insets 300 and 240, k is 270 / 540 = 0.5: they become 150 and 120 and
    // leave 270.
    const float k = most / (a + b);
    a *= k;
    b *= k;
  }
}
}  // namespace

int Screen::width() {
  return gWidth;
}
int Screen::height() {
  return gHeight;
}
void Screen::SetSize(int width, int height) {
  gWidth = width > 0 ? width : 1;
  gHeight = height > 0 ? height : 1;
}

void Screen::SetSafeInsets(float left, float top, float right, float bottom) {
  gLeft = Inset(left);
  gTop = Inset(top);
  gRight = Inset(right);
  gBottom = Inset(bottom);
}

ScreenRect Screen::safeArea() {
  float l = gLeft, r = gRight, t = gTop, b = gBottom;
  Fit(l, r, float(gWidth));
  Fit(b, t, float(gHeight));
  return {l, b, float(gWidth) - l - r, float(gHeight) - b - t};
}

}  // namespace md
