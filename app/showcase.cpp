// BallSwarm: animated balls for the showcase and stress scenes, which show
// the presentation layer before the game scene exists (`--scene showcase`,
// `--scene stress`). It copies an inactive template `count` times under
// its own object and moves the copies itself, without physics:
//   "rain": balls fall through the box `area` around `center` and start
//           again at its top;
//   "pile": balls rest in a heap at the bottom of the box and jiggle.
// It publishes the number of active copies as the "active_balls" gauge.
// `--balls N` (a developer option, for measuring) makes the swarms of the
// scene N balls together, each keeping its share of the scene's total.
// Pulse switches an effect on again and again.
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

namespace md {

namespace {
int g_swarmTotal = 0;
}  // namespace

void SetSwarmBallTotal(int n) {
  g_swarmTotal = n;
}

class BallSwarm : public Component {
 public:
  Object* prototype = nullptr;
  int count = 100;
  std::string mode = "rain";
  glm::vec3 center{0, 0, 0};
  glm::vec3 area{4, 6, 0.5f};
  float ballSize = 0.5f;
  float gravity = 12.f;

  void Awake() override { Swarms().push_back(this); }

  void Start() override {
    if (!prototype) return;
    int made = count;
    if (g_swarmTotal > 0) {
      int sceneTotal = 0;
      for (BallSwarm* s : Swarms()) sceneTotal += s->count;
      if (sceneTotal > 0) made = int(std::lround(double(count) * g_swarmTotal / sceneTotal));
    }
    const float r = ballSize * 0.5f;
    const int perRow = std::max(1, int(area.x * 2 / ballSize));
    int row = 0, col = 0;
    for (int i = 0; i < made; ++i) {
      Object* o = Instantiate(prototype, gameObject());
      o->transform().SetLocalScale(glm::vec3(ballSize));
      o->transform().SetRotation(Random::Stream("showcase").Rotation());
      Ball b;
      b.obj = o;
      if (mode == "pile") {
        // Rows of a hexagonal heap, each a little narrower than the one below.
        const int inRow = std::max(1, perRow - row / 2);
        const float x = (col - (inRow - 1) * 0.5f) * ballSize + (row % 2) * r * 0.5f;
        const float y = -area.y + r + row * ballSize * 0.87f;
        b.home = center + glm::vec3(x, y, Random::Stream("showcase").Float(-area.z, area.z));
        if (++col >= inRow) col = 0, ++row;
        b.phase = Random::Stream("showcase").Float(0, glm::two_pi<float>());
      } else {
        b.home = center + glm::vec3(Random::Stream("showcase").Float(-area.x, area.x),
                                    Random::Stream("showcase").Float(-area.y, area.y),
                                    Random::Stream("showcase").Float(-area.z, area.z));
        b.vel = glm::vec3(Random::Stream("showcase").Float(-0.5f, 0.5f),
                          -Random::Stream("showcase").Float(0, 4), 0);
      }
      o->transform().SetPosition(b.home);
      o->SetActive(true);
      balls_.push_back(b);
    }
    Total() += int(balls_.size());
    SetGauge("active_balls", [] { return double(Total()); });
  }

  void Update() override {
    const float dt = Time::deltaTime();
    const float t = float(Time::time());
    for (Ball& b : balls_) {
      Transform& tr = b.obj->transform();
      if (mode == "pile") {
        tr.SetPosition(b.home + glm::vec3(0, 0.03f * std::sin(t * 3 + b.phase), 0));
        continue;
      }
      b.vel.y -= gravity * dt;
      glm::vec3 p = tr.position() + b.vel * dt;
      if (p.y < center.y - area.y) {
        p = glm::vec3(center.x + Random::Stream("showcase").Float(-area.x, area.x),
                      center.y + area.y, p.z);
        b.vel = glm::vec3(Random::Stream("showcase").Float(-0.5f, 0.5f), 0, 0);
        b.obj->SetActive(false);  // a fresh start: the trail begins anew
        b.obj->SetActive(true);
      }
      tr.SetPosition(p);
      tr.Rotate(glm::vec3(0, 0, -b.vel.x * 40 * dt - 90 * dt));
    }
  }

  void OnDestroy() override {
    auto& all = Swarms();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    Total() -= int(balls_.size());
    if (Total() == 0) SetGauge("active_balls", nullptr);
  }

 private:
  struct Ball {
    Object* obj = nullptr;
    glm::vec3 home{0.f}, vel{0.f};
    float phase = 0;
  };
  std::vector<Ball> balls_;
  // Balls of every swarm, for the gauge.
  static int& Total() {
    static int n = 0;
    return n;
  }
  static std::vector<BallSwarm*>& Swarms() {
    static std::vector<BallSwarm*> all;
    return all;
  }
};

// Pulse: switches an effect object on every `period` seconds, first after
// `delay` (the showcase's stand-in for the game's stage events).
class Pulse : public Component {
 public:
  Object* target = nullptr;
  float delay = 0.5f;
  float period = 3.f;
  void Update() override {
    next_ -= Time::deltaTime();
    if (!target || next_ > 0) return;
    next_ = period;
    target->SetActive(false);
    target->SetActive(true);
  }
  void Start() override { next_ = delay; }

 private:
  float next_ = 0;
};

MD_REGISTER(Pulse) {
  t.Field("target", &Pulse::target);
  t.Field("delay", &Pulse::delay);
  t.Field("period", &Pulse::period);
}

MD_REGISTER(BallSwarm) {
  t.Field("prototype", &BallSwarm::prototype);
  t.Field("count", &BallSwarm::count);
  t.Field("mode", &BallSwarm::mode);
  t.Field("center", &BallSwarm::center);
  t.Field("area", &BallSwarm::area);
  t.Field("ballSize", &BallSwarm::ballSize);
  t.Field("gravity", &BallSwarm::gravity);
}

// The showcase and stress scenes' own types.
void RegisterShowcaseTypes() {
  RegisterType_Pulse();
  RegisterType_BallSwarm();
}

}  // namespace md
