/*
 * A plain value type whose arithmetic works on all four channels, alpha included, and never
 * clamps, so sums and differences can leave the 0 to 1 range.
 */
#pragma once
// Linear RGBA colour with float channels in [0, 1].
#include <glm/glm.hpp>

namespace md {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  // Only divides by 255: (255, 128, 0) becomes about (1, 0.502, 0, 1).
  static constexpr Color FromBytes(int r, int g, int b, int a = 255) {
    return Color(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
  }
  glm::vec4 vec() const { return {r, g, b, a}; }
  static Color FromVec(const glm::vec4& v) { return Color(v.x, v.y, v.z, v.w); }
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  bool operator==(const Color& o) const = default;
  // t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
  static Color Lerp(const Color& a, const Color& b, float t) { return a + (b - a) * t; }
};

}  // namespace md
