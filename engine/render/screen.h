#pragma once
// The size of the drawing surface in pixels. Presentation mode sets it from
// the window's drawable size; headless mode keeps the portrait default (or
// the --window size), so layout and pointer positions mean the same in both
// modes. Pixel positions have their origin at the bottom-left corner, y up.
//
// The safe area is the part of the screen that no notch, rounded corner or
// system bar covers: the page passes the browser's safe-area insets; on the
// desktop the whole window is safe. Screen canvases lay their buttons out
// inside it.
namespace md {

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left
};

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);
  // Insets from each edge in pixels; negative or non-finite ones count as 0,
  // and a pair that would leave less than half the screen is scaled down to
  // leave half.
  static void SetSafeInsets(float left, float top, float right, float bottom);
  static ScreenRect safeArea();
  static constexpr int kDefaultWidth = 540;
  static constexpr int kDefaultHeight = 960;
};

}  // namespace md
