#pragma once
// The size of the drawing surface in pixels. Presentation mode sets it from
// the window's drawable size; headless mode keeps the portrait default, so
// layout and pointer positions mean the same in both modes. Pixel positions
// have their origin at the bottom-left corner, y up.
namespace md {

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);
  static constexpr int kDefaultWidth = 540;
  static constexpr int kDefaultHeight = 960;
};

}  // namespace md
