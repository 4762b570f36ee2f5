// The colour code as a player sees it, on the real scene's looks: gates take
// only balls of their own state, so for every skin a ball of state k, as
// drawn (lit, textured, in the course's fog), is clearly nearer in colour to
// the gates that take state k than to the others. Under simulated colour
// blindness the two states keep a contrast, and with the "Shapes" setting
// their marks tell them apart by shape alone, on the balls and on the gates.
//
// Drawn with SDL's offscreen video and software GL: a probe scene made of
// the game scene's materials, light, render settings, camera and ball
// controller, with a few balls of the skin's mesh and the gates' frames.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/balls/ball_controller.h"
#include "game/balls/skin_looks.h"
#include "game/stage/pref_keys.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

using json = nlohmann::json;

// --- Colour science -----------------------------------------------------------

using Rgb = glm::dvec3;  // linear sRGB, 0 to 1

double ToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Lab {
  double L, a, b;
};

double Luminance(const Rgb& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

Lab ToLab(const Rgb& c) {
  const double X = 0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b;
  const double Y = Luminance(c);
  const double Z = 0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b;
  auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  const double fx = f(X / 0.95047), fy = f(Y), fz = f(Z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIE 1976 colour difference.
double DeltaE(const Rgb& x, const Rgb& y) {
  const Lab p = ToLab(x), q = ToLab(y);
  return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

// Luminance contrast ratio (1 to 21).
double ContrastRatio(const Rgb& x, const Rgb& y) {
  const double a = Luminance(x) + 0.05, b = Luminance(y) + 0.05;
  return std::max(a, b) / std::min(a, b);
}

// Machado, Oliveira and Fernandes (2009), severity 1.0, on linear RGB.
struct Vision {
  const char* name;
  glm::dmat3 m;  // columns
};
glm::dmat3 Rows(double a, double b, double c, double d, double e, double f, double g, double h,
                double i) {
  return glm::transpose(glm::dmat3(a, b, c, d, e, f, g, h, i));
}
const std::array<Vision, 4> kVisions = {{
    {"normal", glm::dmat3(1.0)},
    {"protanopia", Rows(0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216, -0.003882,
                        -0.048116, 1.051998)},
    {"deuteranopia", Rows(0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413, -0.011820,
                          0.042940, 0.968881)},
    {"tritanopia", Rows(1.255528, -0.076749, -0.178779, -0.078411, 0.930809, 0.147602, 0.004733,
                        0.691367, 0.303900)},
}};

Rgb Seen(const Vision& v, const Rgb& c) {
  return glm::clamp(v.m * c, 0.0, 1.0);
}

// --- The probe ----------------------------------------------------------------

constexpr int kSize = 360;
constexpr int kBalls = 6;
constexpr float kBallScale = 5;  // large enough to measure its mark
// Balls lie every way round in play: the probe's balls turn as these do.
const glm::vec3 kTurns[kBalls] = {{0, 0, 0},     {35, 20, 0},    {-20, 60, 15},
                                  {70, -30, 40}, {10, 140, -25}, {-50, -80, 90}};

struct Picture {
  std::vector<uint8_t> rgba;
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
    return {ToLinear(p[0] / 255.0), ToLinear(p[1] / 255.0), ToLinear(p[2] / 255.0)};
  }
  bool Drawn(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
    return p[0] + p[1] + p[2] > 0;  // the probe's background is black
  }
};

// The pixels drawn within a square of half size `half` around `centre`.
struct Patch {
  std::vector<Rgb> px;
  std::vector<glm::ivec2> at;  // offsets from the centre
  Rgb Mean() const {
    Rgb s(0);
    for (const Rgb& c : px) s += c;
    return px.empty() ? s : s / double(px.size());
  }
};
Patch Take(const Picture& p, glm::ivec2 centre, glm::ivec2 half) {
  Patch out;
  for (int y = centre.y - half.y; y <= centre.y + half.y; ++y) {
    for (int x = centre.x - half.x; x <= centre.x + half.x; ++x) {
      if (x < 0 || y < 0 || x >= kSize || y >= kSize || !p.Drawn(x, y)) continue;
      out.px.push_back(p.At(x, y));
      out.at.push_back({x - centre.x, y - centre.y});
    }
  }
  return out;
}

class ColourCodeTest : public test::EngineTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // Software GL keeps allocations past the point where the leak checker
    // would name them (see the renderer's test).
    __lsan_disable();
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("probe", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL);
    gl_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (!gl_) GTEST_SKIP() << "no GL context: " << SDL_GetError();
    std::string err;
    ASSERT_TRUE(Renderer::Get().InitGraphics(&err)) << err;
    Renderer::Get().SetDrawableSize(kSize, kSize);
    PreferenceStore::SetCurrent(&prefs_);
    LoadProbe();
  }
  void TearDown() override {
    PreferenceStore::SetCurrent(nullptr);
    Renderer::Get().ShutdownGraphics();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }

  static const json* FindObject(const json& list, const std::string& name) {
    for (const json& o : list) {
      if (o.value("name", "") == name) return &o;
      if (o.contains("children")) {
        if (const json* c = FindObject(o["children"], name)) return c;
      }
    }
    return nullptr;
  }

  // The game scene's looks, camera and light around six balls (the top two
  // rows), the two gates' frames (bottom left and right), and the two gate
  // prefabs of the course with their labels and marks (middle).
  void LoadProbe() {
    std::ifstream in(std::string(MD_SOURCE_DIR) + "/scenes/game.json");
    const json game = json::parse(in);
    const json* controller = FindObject(game["objects"], "BallController");
    const json* sun = FindObject(game["objects"], "Sun");
    const json* camera = FindObject(game["objects"], "MainCamera");
    ASSERT_TRUE(controller && sun && camera);
    json cam = {{"name", "Camera"}, {"tag", "MainCamera"}, {"transform", (*camera)["transform"]}};
    for (const json& c : (*camera)["components"]) {
      if (c["type"] == "Camera") {
        json k = c;
        k["backgroundColor"] = "#000000";
        cam["components"] = json::array({k});
      }
    }
    json objects = json::array(
        {{{"name", "GameEventManager"}, {"components", {{{"type", "GameEventManager"}}}}},
         *controller,
         *sun,
         cam});
    // The camera looks at the course's plane (z -1.5) from 50 in front, 6
    // degrees down: the middle of the picture is at y 5.24 there.
    for (int i = 0; i < kBalls; ++i) {
      const glm::vec3 at(-8.f + 8.f * float(i % 3), 16.f - 7.f * float(i / 3), -1.5f);
      objects.push_back(
          {{"name", "Ball" + std::to_string(i)},
           {"transform",
            {{"position", {at.x, at.y, at.z}},
             {"rotation", {kTurns[i].x, kTurns[i].y, kTurns[i].z}},
             {"scale", kBallScale}}},
           {"components", {{{"type", "MeshRenderer"}, {"mesh", "Sphere"}, {"material", "Ball"}}}}});
      ballAt_[size_t(i)] = at;
    }
    for (int k = 0; k < 2; ++k) {
      const glm::vec3 at(k == 0 ? -6.f : 6.f, -9.f, -1.5f);
      objects.push_back({{"name", "Frame" + std::to_string(k)},
                         {"transform", {{"position", {at.x, at.y, at.z}}, {"scale", {9, 4, 2}}}},
                         {"components",
                          {{{"type", "MeshRenderer"},
                            {"mesh", "RoundedBox"},
                            {"material", k == 0 ? "Brick0" : "Brick1"}}}}});
      frameAt_[size_t(k)] = at;
      const glm::vec3 g(k == 0 ? -5.5f : 5.5f, 3.f, -1.5f);
      objects.push_back(
          {{"name", "Gate" + std::to_string(k)},
           {"prefab", k == 0 ? "prefabs/course/gate_a.json" : "prefabs/course/gate_b.json"},
           {"transform", {{"position", {g.x, g.y, g.z}}, {"scale", 1.05}}}});
      gateAt_[size_t(k)] = g;
    }
    const json probe = {{"render", game["render"]},
                        {"materials", game["materials"]},
                        {"sprites", game["sprites"]},
                        {"objects", objects}};
    engine.SetScenesDir(std::string(MD_SOURCE_DIR) + "/scenes");
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(probe, "probe.json", &err)) << err;
    Frame();
    bc_ = BallController::instance;
    ASSERT_NE(bc_, nullptr);
  }

  // Skin s in state k, drawn once the switch's blend has run.
  Picture Draw(int s, int k) {
    for (int i = 0; i < kBalls; ++i)
      engine.Find("/Ball" + std::to_string(i))->GetComponent<MeshRenderer>()->mesh =
          SkinLooks::BallMesh(s);
    bc_->SetSkinNum(s);
    bc_->ResetBallController();
    if (k == 1) bc_->ChangeColor();
    RunFor(0.3);
    Picture p;
    p.rgba.resize(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    // MD_PROBE_PICTURES=folder keeps the pictures for a look.
    if (const char* dir = std::getenv("MD_PROBE_PICTURES")) {
      std::string err;
      WritePng(std::string(dir) + "/skin" + std::to_string(s) + "AB"[k] +
                   (bc_->GetShapes() ? "-shapes" : "") + ".png",
               kSize, kSize, p.rgba.data(), &err);
    }
    return p;
  }

  glm::ivec2 Screen(const glm::vec3& world) {
    const glm::vec3 s = Camera::main()->WorldToScreenPoint(world);
    return {int(std::lround(s.x)), int(std::lround(s.y))};
  }
  // How many pixels across one unit of the course's plane is.
  int PixelsPerUnit() {
    return Screen({1, 5, -1.5f}).x - Screen({0, 5, -1.5f}).x;
  }

  // Every ball's pixels together, and each ball's own.
  Patch Balls(const Picture& p) {
    Patch all;
    for (const Patch& b : EachBall(p)) {
      all.px.insert(all.px.end(), b.px.begin(), b.px.end());
    }
    return all;
  }
  std::vector<Patch> EachBall(const Picture& p) {
    std::vector<Patch> out;
    const int half = int(float(PixelsPerUnit()) * kBallScale * 0.62f);
    for (const glm::vec3& at : ballAt_) out.push_back(Take(p, Screen(at), {half, half}));
    return out;
  }
  // The front of a gate's frame, away from its rounded edges.
  Patch GateFrame(const Picture& p, int k) {
    const int u = PixelsPerUnit();
    return Take(p, Screen(frameAt_[size_t(k)]), {u * 7 / 2, u * 3 / 2});
  }

  // The share of the pixels where a gate prefab's marks sit, either side of
  // its label, that differ from the same picture drawn without the marks.
  double GateMarked(const Picture& with, const Picture& without, int k) {
    const int u = PixelsPerUnit(), h = u * 45 / 100;
    int n = 0, marked = 0;
    for (float side : {-3.1f, 3.1f}) {
      const glm::ivec2 at = Screen(gateAt_[size_t(k)] + glm::vec3(side * 1.05f, 0, 0));
      const Patch a = Take(with, at, {h, h}), b = Take(without, at, {h, h});
      for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) {
        ++n;
        marked += DeltaE(a.px[i], b.px[i]) > 10;
      }
    }
    return n ? double(marked) / n : 0.0;
  }

  PreferenceStore prefs_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  BallController* bc_ = nullptr;
  std::array<glm::vec3, kBalls> ballAt_{};
  std::array<glm::vec3, 2> frameAt_{}, gateAt_{};
};

const char* const kSkinNames[] = {"classic", "popcorn", "coin", "jewel", "star", "candy"};

TEST_F(ColourCodeTest, EverySkinsBallsAreNearestInColourToTheGatesThatTakeThem) {
  for (int s = 0; s < SkinLooks::kSkinCount; ++s) {
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(std::string(kSkinNames[s]) + " state " + "AB"[k]);
      const Picture p = Draw(s, k);
      const Rgb ball = Balls(p).Mean();
      const Rgb own = GateFrame(p, k).Mean(), other = GateFrame(p, 1 - k).Mean();
      const double near = DeltaE(ball, own), far = DeltaE(ball, other);
      std::printf("%-8s %c: delta E to its gates %5.1f, to the other gates %5.1f\n", kSkinNames[s],
                  "AB"[k], near, far);
      // Clearly nearer: at most half as far, and far from the other gates
      // by more than the two gates' own difference's half.
      EXPECT_LT(near, 0.5 * far);
      EXPECT_GT(far, 0.5 * DeltaE(own, other));
      // Every ball of the picture on its own too (a coin edge-on, a star
      // turned away): nearer its own gates.
      for (const Patch& b : EachBall(p)) {
        ASSERT_GT(b.px.size(), 100u);
        EXPECT_LT(DeltaE(b.Mean(), own), DeltaE(b.Mean(), other));
      }
    }
  }
}

TEST_F(ColourCodeTest, TheTwoStatesKeepAContrastUnderSimulatedColourBlindness) {
  for (int s = 0; s < SkinLooks::kSkinCount; ++s) {
    const Rgb a = Balls(Draw(s, 0)).Mean(), b = Balls(Draw(s, 1)).Mean();
    for (const Vision& v : kVisions) {
      SCOPED_TRACE(std::string(kSkinNames[s]) + ", " + v.name);
      const double dE = DeltaE(Seen(v, a), Seen(v, b));
      auto hex = [](Rgb c) {
        auto g = [](double x) {
          return int(std::lround(
              255 * (x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055)));
        };
        char b[16];
        std::snprintf(b, sizeof b, "#%02x%02x%02x", g(c.r), g(c.g), g(c.b));
        return std::string(b);
      };
      std::printf("%-8s %-12s: states A and B delta E %5.1f, luminance ratio %4.2f %s %s\n",
                  kSkinNames[s], v.name, dE, ContrastRatio(Seen(v, a), Seen(v, b)),
                  hex(Seen(v, a)).c_str(), hex(Seen(v, b)).c_str());
      // Two clearly different colours, whichever the vision.
      EXPECT_GT(dE, 20.0);
    }
  }
}

// A ball's mark: the pixels that the mark changes (the same ball drawn with
// the marks and without), with the mean colour of those pixels either way.
struct Mark {
  std::vector<glm::vec2> at;  // from the middle of the outline, -1 to 1 across it
  Rgb ink{0}, under{0};
};
Mark MarkOf(const Patch& with, const Patch& without) {
  Mark m;
  glm::vec2 mid(0);
  for (const glm::ivec2& q : without.at) mid += glm::vec2(q);
  mid /= float(without.at.size());
  const float radius = std::sqrt(float(without.at.size()) / 3.14159f);
  std::vector<Rgb> ink, under;
  for (size_t i = 0; i < with.px.size() && i < without.px.size(); ++i) {
    if (with.at[i] != without.at[i] || DeltaE(with.px[i], without.px[i]) < 10) continue;
    m.at.push_back((glm::vec2(with.at[i]) - mid) / radius);
    m.ink += with.px[i];
    m.under += without.px[i];
  }
  if (!m.at.empty()) {
    m.ink /= double(m.at.size());
    m.under /= double(m.at.size());
  }
  return m;
}

// The share of a mark's pixels in a region.
template <class Where>
double Share(const Mark& m, Where&& where) {
  int in = 0;
  for (const glm::vec2& q : m.at) in += where(q);
  return m.at.empty() ? 0.0 : double(in) / double(m.at.size());
}

TEST_F(ColourCodeTest, WithShapesTheStatesDifferByAMarkOnTheBallsAndTheirGates) {
  std::array<std::array<Picture, 2>, SkinLooks::kSkinCount> plain;
  for (int s = 0; s < SkinLooks::kSkinCount; ++s) {
    for (int k = 0; k < 2; ++k) plain[size_t(s)][size_t(k)] = Draw(s, k);
  }
  bc_->SetShapes(true);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::kShapes, 0), 1) << "the choice is kept";
  auto middle = [](glm::vec2 q) { return glm::length(q) < 0.2f; };
  auto sides = [](glm::vec2 q) {
    return std::abs(std::abs(q.x) - 0.46f) < 0.12f && std::abs(q.y) < 0.12f;
  };
  for (int s = 0; s < SkinLooks::kSkinCount; ++s) {
    SCOPED_TRACE(kSkinNames[s]);
    const Picture pa = Draw(s, 0), pb = Draw(s, 1);
    // The gates show the marks of the states they take.
    for (int k = 0; k < 2; ++k)
      EXPECT_GT(GateMarked(pa, plain[size_t(s)][0], k), 0.15) << "gate " << k;
    const Mark ring = MarkOf(EachBall(pa)[0], EachBall(plain[size_t(s)][0])[0]);
    const Mark cross = MarkOf(EachBall(pb)[0], EachBall(plain[size_t(s)][1])[0]);
    // The ring leaves the middle clear and inks a circle round it; the
    // cross inks the middle and the diagonals, not the ring's sides.
    ASSERT_GT(ring.at.size(), 40u);
    ASSERT_GT(cross.at.size(), 40u);
    EXPECT_LT(Share(ring, middle), 0.02);
    EXPECT_GT(Share(cross, middle), 0.05);
    EXPECT_GT(Share(ring, sides), 0.05);
    EXPECT_LT(Share(cross, sides), 0.04);
    // Each mark stands out of its ball by its lightness, whatever the
    // colours look like: the dark ring on the light cyan, the white cross
    // on the deeper pink.
    for (const Vision& v : kVisions) {
      SCOPED_TRACE(v.name);
      const double cr = ContrastRatio(Seen(v, ring.ink), Seen(v, ring.under));
      const double cc = ContrastRatio(Seen(v, cross.ink), Seen(v, cross.under));
      std::printf("%-8s %-12s: mark over ball luminance ratio, ring %4.1f, cross %4.1f\n",
                  kSkinNames[s], v.name, cr, cc);
      EXPECT_GT(cr, 3.0);
      EXPECT_GT(cc, 2.0);
    }
  }
  // Off again, at once: the balls lose their marks.
  bc_->ToggleShapes();
  EXPECT_FALSE(bc_->GetShapes());
  EXPECT_EQ(PlayerPrefs::GetInt(keys::kShapes, 1), 0);
  const Picture p = Draw(0, 1);
  EXPECT_TRUE(MarkOf(EachBall(p)[0], EachBall(plain[0][1])[0]).at.empty());
  for (int k = 0; k < 2; ++k) EXPECT_EQ(GateMarked(p, plain[0][1], k), 0.0) << "gate " << k;
}

}  // namespace
}  // namespace md
