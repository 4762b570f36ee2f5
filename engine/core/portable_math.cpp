#include "engine/core/portable_math.h"

// The methods and constants are fdlibm's (Sun Microsystems, freely
// redistributable), the base of most C libraries' versions; only the order
// of operations is fixed here, and every step is an IEEE 754 operation.
#include <cmath>
#include <cstdint>
#include <limits>

namespace md::pmath {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ----------------------------------------------------------------- sin, cos
// On [-pi/4, pi/4]: sin x = x + x^3 (S1 + x^2 S2 + ...), cos x = 1 - x^2/2 + ...
constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;

double KernelSin(double x) {
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x + v * (S1 + z * r);
}

double KernelCos(double x) {
  const double z = x * x;
  const double w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + z * r);
}

// x = n pi/2 + r, |r| <= about pi/4: pi/2 in three parts of 33 bits, so the
// products with n are exact for |n| < 2^20 (|x| below about 1.6e6; beyond
// that the result is still the same everywhere, only less accurate).
constexpr double kInvPio2 = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_2 = 6.07710050630396597660e-11,
                 kPio2_3 = 2.02226624871116645580e-21;

double Reduce(double x, int64_t& n) {
  const double fn = std::floor(x * kInvPio2 + 0.5);
  n = int64_t(fn);
  return ((x - fn * kPio2_1) - fn * kPio2_2) - fn * kPio2_3;
}

// Far beyond any angle of play the quadrant count would not fit: such x
// are first brought below 2 pi with the (exact) remainder by the double
// nearest 2 pi. The result is then far from the true sine, but still one
// value everywhere.
double Tame(double x) {
  return std::fabs(x) < 1e15 ? x : std::fmod(x, 2 * 3.1415926535897931160e+00);
}

// --------------------------------------------------------------------- atan
constexpr double kAtanHi[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                               9.82793723247329054082e-01, 1.57079632679489655800e+00};
constexpr double kAtanLo[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                               1.39033110312309984516e-17, 6.12323399573676603587e-17};
constexpr double kAT[11] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
    -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
    6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
    -3.65315727442169155270e-02, 1.62858201153657823623e-02};
constexpr double kPi = 3.1415926535897931160e+00, kPiLo = 1.2246467991473531772e-16;
constexpr double kPio2 = 1.5707963267948965580e+00;
constexpr double kPio4 = 7.8539816339744827900e-01;

// ------------------------------------------------------------------ exp, log
constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kLn2 = 6.93147180559945286227e-01;
constexpr double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03,
                 P3 = 6.61375632143793436117e-05, P4 = -1.65339022054652515390e-06,
                 P5 = 4.13813679705723846039e-08;
constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                 Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                 Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                 Lg7 = 1.479819860511658591e-01;
constexpr double kSqrtHalf = 7.07106781186547524401e-01;

// e^r for |r| <= ln2 / 2, with the low part `lo` of r = hi - lo.
double KernelExp(double hi, double lo) {
  const double r = hi - lo;
  const double t = r * r;
  const double c = r - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
  return 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
}

// x = 2^k m with m in [sqrt(1/2), sqrt(2)): k, and log(m) as f - (hfsq - s (hfsq + R)).
double LogMantissa(double x, int& k) {
  double m = std::frexp(x, &k);  // m in [0.5, 1)
  if (m < kSqrtHalf) {
    m *= 2.0;
    k -= 1;
  }
  const double f = m - 1.0;  // exact
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const double r = t2 + t1;
  const double hfsq = 0.5 * f * f;
  return f - (hfsq - s * (hfsq + r));
}

}  // namespace

double Sin(double x) {
  if (!std::isfinite(x)) return kNaN;
  if (std::fabs(x) < 7.4505805969238281e-09) return x;  // 2^-27: sin x = x, signed zeros kept
  int64_t n;
  const double r = Reduce(Tame(x), n);
  switch (n & 3) {
    case 0:
      return KernelSin(r);
    case 1:
      return KernelCos(r);
    case 2:
      return -KernelSin(r);
    default:
      return -KernelCos(r);
  }
}

double Cos(double x) {
  if (!std::isfinite(x)) return kNaN;
  int64_t n;
  const double r = Reduce(Tame(x), n);
  switch (n & 3) {
    case 0:
      return KernelCos(r);
    case 1:
      return -KernelSin(r);
    case 2:
      return -KernelCos(r);
    default:
      return KernelSin(r);
  }
}

double Tan(double x) {
  if (!std::isfinite(x)) return kNaN;
  if (std::fabs(x) < 7.4505805969238281e-09) return x;  // 2^-27: tan x = x, signed zeros kept
  int64_t n;
  const double r = Reduce(Tame(x), n);
  const double s = KernelSin(r), c = KernelCos(r);
  return (n & 1) ? -c / s : s / c;
}

double Atan(double x) {
  if (std::isnan(x)) return x;
  const bool negative = std::signbit(x);
  double a = std::fabs(x);
  if (a >= 7.3786976294838206464e19) {  // 2^66: atan is pi/2 to double precision
    const double z = kAtanHi[3] + kAtanLo[3];
    return negative ? -z : z;
  }
  int id;
  if (a < 0.4375) {
    if (a < 7.4505805969238281e-09) return x;  // 2^-27: atan x = x
    id = -1;
    a = x;
  } else if (a < 1.1875) {
    if (a < 0.6875) {
      id = 0;
      a = (2.0 * a - 1.0) / (2.0 + a);
    } else {
      id = 1;
      a = (a - 1.0) / (a + 1.0);
    }
  } else if (a < 2.4375) {
    id = 2;
    a = (a - 1.5) / (1.0 + 1.5 * a);
  } else {
    id = 3;
    a = -1.0 / a;
  }
  const double z = a * a;
  const double w = z * z;
  const double s1 =
      z * (kAT[0] + w * (kAT[2] + w * (kAT[4] + w * (kAT[6] + w * (kAT[8] + w * kAT[10])))));
  const double s2 = w * (kAT[1] + w * (kAT[3] + w * (kAT[5] + w * (kAT[7] + w * kAT[9]))));
  if (id < 0) return a - a * (s1 + s2);
  const double r = kAtanHi[id] - ((a * (s1 + s2) - kAtanLo[id]) - a);
  return negative ? -r : r;
}

double Atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const bool yNeg = std::signbit(y), xNeg = std::signbit(x);
  auto sign = [yNeg](double v) { return yNeg ? -v : v; };
  if (y == 0) return xNeg ? sign(kPi) : y;  // +-0, or +-pi
  if (x == 0) return sign(kPio2);
  if (std::isinf(x)) {
    if (std::isinf(y)) return sign(xNeg ? 3 * kPio4 : kPio4);
    return xNeg ? sign(kPi) : sign(0.0);
  }
  if (std::isinf(y)) return sign(kPio2);
  const double z = Atan(std::fabs(y / x));
  if (!xNeg) return sign(z);
  return sign(kPi - (z - kPiLo));
}

double Asin(double x) {
  if (std::isnan(x)) return x;
  if (x >= 1) return kPio2;
  if (x <= -1) return -kPio2;
  return Atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double Acos(double x) {
  if (std::isnan(x)) return x;
  if (x >= 1) return 0;
  if (x <= -1) return kPi;
  return Atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

double Exp(double x) {
  if (std::isnan(x)) return x;
  if (x > 7.09782712893383973096e+02) return kInf;
  if (x < -7.45133219101941108420e+02) return 0;
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double hi = x - k * kLn2Hi;  // exact: k has few bits
  const double lo = k * kLn2Lo;
  return std::ldexp(KernelExp(hi, lo), int(k));
}

double Exp2(double x) {
  if (std::isnan(x)) return x;
  if (x >= 1024) return kInf;
  if (x < -1075) return 0;
  const double k = std::floor(x + 0.5);
  const double f = x - k;  // exact, in [-1/2, 1/2]
  return std::ldexp(Exp(f * kLn2), int(k));
}

double Log(double x) {
  if (std::isnan(x) || x < 0) return kNaN;
  if (x == 0) return -kInf;
  if (std::isinf(x)) return x;
  int k;
  const double lm = LogMantissa(x, k);
  return k * kLn2Hi + (lm + k * kLn2Lo);
}

double Log2(double x) {
  if (std::isnan(x) || x < 0) return kNaN;
  if (x == 0) return -kInf;
  if (std::isinf(x)) return x;
  int k;
  const double lm = LogMantissa(x, k);
  return double(k) + lm * kInvLn2;
}

double Pow(double x, double y) {
  if (y == 0 || x == 1) return 1;
  if (std::isnan(x) || std::isnan(y)) return kNaN;
  const bool integer = std::floor(y) == y;
  if (x > 0) {
    if (integer && std::fabs(y) <= 4) {
      // Small whole powers by multiplication: exact squares, as callers expect.
      double r = x;
      for (int i = 1; i < int(std::fabs(y)); ++i) r *= x;
      return y < 0 ? 1.0 / r : r;
    }
    return Exp2(y * Log2(x));
  }
  if (!integer) return kNaN;
  const bool odd = std::fabs(std::fmod(y, 2.0)) == 1.0;
  if (x == 0) {
    if (y > 0) return odd ? x : 0.0;
    return odd && std::signbit(x) ? -kInf : kInf;
  }
  const double r = Pow(-x, y);
  return odd ? -r : r;
}

glm::quat AngleAxis(float angle, const glm::vec3& axis) {
  const float half = angle * 0.5f;
  const float s = Sin(half);
  return glm::quat(Cos(half), axis * s);
}

glm::quat Slerp(const glm::quat& x, const glm::quat& y, float a) {
  glm::quat z = y;
  float cosTheta = glm::dot(x, y);
  if (cosTheta < 0) {
    z = -y;
    cosTheta = -cosTheta;
  }
  if (cosTheta > 1.f - std::numeric_limits<float>::epsilon()) {
    auto mix = [a](float p, float q) { return p * (1.f - a) + q * a; };
    return glm::quat(mix(x.w, z.w), mix(x.x, z.x), mix(x.y, z.y), mix(x.z, z.z));
  }
  const float angle = Acos(cosTheta);
  return (Sin((1.f - a) * angle) * x + Sin(a * angle) * z) / Sin(angle);
}

glm::mat4 Perspective(float fovy, float aspect, float zNear, float zFar) {
  const float tanHalf = Tan(fovy / 2.f);
  glm::mat4 m(0.f);
  m[0][0] = 1.f / (aspect * tanHalf);
  m[1][1] = 1.f / tanHalf;
  m[2][2] = -(zFar + zNear) / (zFar - zNear);
  m[2][3] = -1.f;
  m[3][2] = -(2.f * zFar * zNear) / (zFar - zNear);
  return m;
}

}  // namespace md::pmath
