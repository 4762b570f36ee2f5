// The portable transcendental functions: close to the true values (checked
// against the C library's long double versions, which carry 11 more bits),
// with the C library's special cases, and the glm helpers built on them
// agreeing with glm's own.
#include "engine/core/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <random>
#include <string>

namespace md {
namespace {

// Distance in units in the last place of `ref` rounded to double.
double UlpsOff(double got, long double ref) {
  const double r = double(ref);
  if (got == r) return 0;
  const double ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
  return double(std::fabs((long double)got - ref) / (long double)ulp);
}

struct Fn {
  std::string name;
  std::function<double(double)> ours;
  std::function<long double(long double)> ref;
  double lo, hi;
};

TEST(PortableMath, CloseToTheTrueValueOverTheRangesOfPlay) {
  const Fn fns[] = {
      {"sin", [](double x) { return pmath::Sin(x); }, [](long double x) { return sinl(x); }, -100,
       100},
      {"cos", [](double x) { return pmath::Cos(x); }, [](long double x) { return cosl(x); }, -100,
       100},
      {"tan", [](double x) { return pmath::Tan(x); }, [](long double x) { return tanl(x); }, -1.5,
       1.5},
      {"atan", [](double x) { return pmath::Atan(x); }, [](long double x) { return atanl(x); }, -50,
       50},
      {"asin", [](double x) { return pmath::Asin(x); }, [](long double x) { return asinl(x); }, -1,
       1},
      {"acos", [](double x) { return pmath::Acos(x); }, [](long double x) { return acosl(x); }, -1,
       1},
      {"exp", [](double x) { return pmath::Exp(x); }, [](long double x) { return expl(x); }, -80,
       80},
      {"exp2", [](double x) { return pmath::Exp2(x); }, [](long double x) { return exp2l(x); },
       -120, 120},
      {"log", [](double x) { return pmath::Log(x); }, [](long double x) { return logl(x); }, 1e-6,
       1e6},
      {"log2", [](double x) { return pmath::Log2(x); }, [](long double x) { return log2l(x); },
       1e-6, 1e6},
  };
  std::mt19937_64 gen(7);
  for (const Fn& f : fns) {
    std::uniform_real_distribution<double> pick(f.lo, f.hi);
    double worst = 0, worstAt = 0;
    for (int i = 0; i < 20000; ++i) {
      const double x = pick(gen);
      const double off = UlpsOff(f.ours(x), f.ref((long double)x));
      if (off > worst) worst = off, worstAt = x;
    }
    // Near a zero of the function (sin at n pi, log near 1) an ulp of the
    // tiny result is tiny: a few are allowed.
    EXPECT_LT(worst, 4.0) << f.name << " at " << worstAt;
  }
  // atan2 over every quadrant.
  std::uniform_real_distribution<double> any(-10, 10);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const double y = any(gen), x = any(gen);
    worst = std::max(worst, UlpsOff(pmath::Atan2(y, x), atan2l((long double)y, (long double)x)));
  }
  EXPECT_LT(worst, 4.0) << "atan2";
  // pow over the eases' and the camera's arguments.
  std::uniform_real_distribution<double> base(0.01, 4), power(-12, 12);
  worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const double x = base(gen), y = power(gen);
    worst = std::max(worst, UlpsOff(pmath::Pow(x, y), powl((long double)x, (long double)y)));
  }
  EXPECT_LT(worst, 64.0) << "pow";  // through exp2 and log2: about 1e-14, far below a float's ulp
}

TEST(PortableMath, FloatResultsAreTheCorrectlyRoundedOnesOrNext) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> pick(-20.f, 20.f);
  for (int i = 0; i < 20000; ++i) {
    const float x = pick(gen);
    for (auto [ours, ref] :
         {std::pair{pmath::Sin(x), float(sinl(x))}, std::pair{pmath::Cos(x), float(cosl(x))},
          std::pair{pmath::Exp(x * 0.25f), float(expl(x * 0.25f))}}) {
      EXPECT_LE(std::fabs(ours - ref), std::nextafter(std::fabs(ref), INFINITY) - std::fabs(ref))
          << x;
    }
  }
}

TEST(PortableMath, SpecialCasesAsTheCLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double got, want;
  } cases[] = {
      {"sin 0", pmath::Sin(0.0), 0.0},
      {"cos 0", pmath::Cos(0.0), 1.0},
      {"exp 0", pmath::Exp(0.0), 1.0},
      {"exp -inf", pmath::Exp(-inf), 0.0},
      {"exp huge", pmath::Exp(1000.0), inf},
      {"exp2 10", pmath::Exp2(10.0), 1024.0},
      {"exp2 -3", pmath::Exp2(-3.0), 0.125},
      {"log2 8", pmath::Log2(8.0), 3.0},
      {"log 1", pmath::Log(1.0), 0.0},
      {"log 0", pmath::Log(0.0), -inf},
      {"atan2 +0 +0", pmath::Atan2(0.0, 0.0), 0.0},
      {"atan2 +0 -1", pmath::Atan2(0.0, -1.0), M_PI},
      {"atan2 -0 -1", pmath::Atan2(-0.0, -1.0), -M_PI},
      {"atan2 1 0", pmath::Atan2(1.0, 0.0), M_PI / 2},
      {"atan2 -1 0", pmath::Atan2(-1.0, 0.0), -M_PI / 2},
      {"atan2 inf inf", pmath::Atan2(inf, inf), M_PI / 4},
      {"atan2 1 -inf", pmath::Atan2(1.0, -inf), M_PI},
      {"atan big", pmath::Atan(1e300), M_PI / 2},
      {"asin 1", pmath::Asin(1.0), M_PI / 2},
      {"acos -1", pmath::Acos(-1.0), M_PI},
      {"pow 2^10", pmath::Pow(2.0, 10.0), 1024.0},
      {"pow x^2 exact", pmath::Pow(0.1, 2.0), 0.1 * 0.1},
      {"pow (-2)^3", pmath::Pow(-2.0, 3.0), -8.0},
      {"pow 0^-1", pmath::Pow(0.0, -1.0), inf},
      {"pow x^0", pmath::Pow(-5.0, 0.0), 1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::isnan(pmath::Sin(inf)));
  EXPECT_TRUE(std::isnan(pmath::Log(-1.0)));
  EXPECT_TRUE(std::isnan(pmath::Pow(-2.0, 0.5)));
  EXPECT_TRUE(std::signbit(pmath::Sin(-0.0)));
  // Huge arguments still give a value in range (the same on every build).
  EXPECT_LE(std::fabs(pmath::Sin(1e300)), 1.0);
}

TEST(PortableMath, RotationHelpersAgreeWithGlm) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> pick(-3.f, 3.f);
  auto near = [](const glm::quat& a, const glm::quat& b) {
    return std::fabs(a.w - b.w) < 1e-6f && std::fabs(a.x - b.x) < 1e-6f &&
           std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
  };
  for (int i = 0; i < 500; ++i) {
    const glm::vec3 axis =
        glm::normalize(glm::vec3(pick(gen), pick(gen), pick(gen)) + glm::vec3(0.01f));
    const float angle = pick(gen);
    EXPECT_TRUE(near(pmath::AngleAxis(angle, axis), glm::angleAxis(angle, axis)));
    const glm::quat a = glm::angleAxis(pick(gen), axis),
                    b = glm::angleAxis(pick(gen), glm::vec3(0, 1, 0));
    const float t = (pick(gen) + 3.f) / 6.f;
    EXPECT_TRUE(near(pmath::Slerp(a, b, t), glm::slerp(a, b, t))) << i;
    EXPECT_TRUE(near(pmath::Slerp(a, a, t), glm::slerp(a, a, t)));
  }
  const glm::mat4 ours = pmath::Perspective(glm::radians(40.f), 540.f / 960.f, 0.3f, 500.f);
  const glm::mat4 theirs = glm::perspective(glm::radians(40.f), 540.f / 960.f, 0.3f, 500.f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(ours[c][r], theirs[c][r], 1e-5f * std::max(1.f, std::fabs(theirs[c][r])));
}

}  // namespace
}  // namespace md
