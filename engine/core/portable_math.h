#pragma once
// The transcendental functions that play depends on, with the same bits on
// every build. The C library's sin, exp, atan2 ... differ between glibc (the
// desktop) and musl (the browser build) in their last bits, and a bit in a
// box's drag or a bar's swing grows into another game a few seconds later.
// These are computed in double from additions, multiplications, divisions
// and square roots only (each exactly rounded by IEEE 754, and never fused:
// the whole program is built with -ffp-contract=off), with their own range
// reductions and polynomials, so one input gives one output everywhere.
// The float versions round the double result once: within one ulp of the
// exact value, usually the correctly rounded one.
//
// sqrt, fabs, floor, fmod and the like are exact in IEEE 754 and need no
// copy here.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace md::pmath {

double Sin(double x);
double Cos(double x);
double Tan(double x);
// atan2(y, x) in [-pi, pi], with the C library's signs and special cases for
// zeros and infinities.
double Atan2(double y, double x);
double Atan(double x);
double Asin(double x);  // x clamped to [-1, 1]
double Acos(double x);  // x clamped to [-1, 1]
double Exp(double x);
double Exp2(double x);
double Log(double x);  // x <= 0: -inf for 0, NaN below
double Log2(double x);
double Pow(double x, double y);  // x > 0, or an integer y for x <= 0

inline float Sin(float x) {
  return float(Sin(double(x)));
}
inline float Cos(float x) {
  return float(Cos(double(x)));
}
inline float Tan(float x) {
  return float(Tan(double(x)));
}
inline float Atan2(float y, float x) {
  return float(Atan2(double(y), double(x)));
}
inline float Atan(float x) {
  return float(Atan(double(x)));
}
inline float Asin(float x) {
  return float(Asin(double(x)));
}
inline float Acos(float x) {
  return float(Acos(double(x)));
}
inline float Exp(float x) {
  return float(Exp(double(x)));
}
inline float Exp2(float x) {
  return float(Exp2(double(x)));
}
inline float Log(float x) {
  return float(Log(double(x)));
}
inline float Log2(float x) {
  return float(Log2(double(x)));
}
inline float Pow(float x, float y) {
  return float(Pow(double(x), double(y)));
}

// glm's rotation helpers on the functions above.
// A turn of `angle` radians about the unit vector `axis` (glm::angleAxis).
glm::quat AngleAxis(float angle, const glm::vec3& axis);
// Spherical interpolation from a to b by t (glm::slerp: the short way is not
// forced; nearly equal rotations interpolate linearly).
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);
// The right-handed perspective projection to clip depth [-1, 1]
// (glm::perspective), field of view in radians.
glm::mat4 Perspective(float fovy, float aspect, float zNear, float zFar);

}  // namespace md::pmath
