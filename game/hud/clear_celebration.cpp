/*
 * Rains confetti made of the object's own children when a stage is cleared. Awake collects the
 * children and hides them, Start hooks the clear and reset events, Celebrate gives the pieces
 * fresh random motion and shows them, and Update moves the live ones until the last has left the
 * screen. Pieces are reused, not created or destroyed; `live` and `raining_` tell what still
 * moves.
 */
#include "game/hud/clear_celebration.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/core/color.h"
#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/hud/haptic_manager.h"
#include "game/hud/motion_manager.h"
#include "game/stage/game_event_manager.h"

namespace md {

ClearCelebration* ClearCelebration::instance = nullptr;

namespace {
const Color kColours[] = {
    Color::FromBytes(255, 79, 139, 255),  Color::FromBytes(53, 208, 255, 255),
    Color::FromBytes(255, 210, 74, 255),  Color::FromBytes(125, 234, 122, 255),
    Color::FromBytes(176, 108, 255, 255), Color::FromBytes(255, 159, 28, 255)};
}  // namespace

void ClearCelebration::Awake() {
  if (!instance) instance = this;
  Object* self = gameObject();
  pieces_.resize(size_t(self->childCount()));
  for (int i = 0; i < self->childCount(); ++i) {
    Object* c = self->child(i);
    pieces_[size_t(i)].rt = c->GetComponent<RectTransform>();
    pieces_[size_t(i)].image = c->GetComponent<Image>();
    c->SetActive(false);
  }
}

void ClearCelebration::Start() {
  GameEventManager& events = Need<GameEventManager>();
  events.clearStage.AddListener(this, &ClearCelebration::Celebrate);
  events.resetStage.AddListener(this, &ClearCelebration::StopCelebration);
}

void ClearCelebration::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ClearCelebration::Celebrate() {
  if (HapticManager* haptics = Find<HapticManager>()) haptics->HapticPoint(2);
  // The vibration comes before this return, so it is requested even with reduced motion.
  if (MotionManager::ReduceMotion()) return;
  auto* rt = gameObject()->GetComponent<RectTransform>();
  const glm::vec2 area = rt ? rt->size() : glm::vec2(1080, 1920);
  RandomStream& fx = Random::Stream("effects");
  for (Piece& p : pieces_) {
    if (!p.rt) continue;
    p.size = glm::vec2(fx.Float(18.f, 30.f), fx.Float(10.f, 16.f));
    // Measured from the centre of the area: x within half a width either way, y above the top
    // edge. With a height of 1920 and a spread of 0.35, the random part adds up to 672 units,
    // which staggers the arrivals.
    p.at = glm::vec2(fx.Float(-0.5f, 0.5f) * area.x,
                     area.y * 0.5f + p.size.x + fx.Float(0.f, spread) * area.y);
    p.fall = fx.Float(fallSpeedMin, fallSpeedMax) * area.y;
    p.swayAmp = fx.Float(20.f, 70.f);
    p.swayFreq = fx.Float(0.6f, 1.6f);
    p.swayPhase = fx.Float(0.f, glm::two_pi<float>());
    p.spin = fx.Float(-360.f, 360.f);
    p.angle = fx.Float(0.f, 360.f);
    p.flip = fx.Float(2.f, 6.f);
    p.live = true;
    p.rt->sizeDelta = p.size;
    if (p.image) p.image->SetColor(kColours[fx.Int(0, int(std::size(kColours)) - 1)]);
    p.rt->gameObject()->SetActive(true);
  }
  time_ = 0;
  raining_ = true;
}

void ClearCelebration::StopCelebration() {
  raining_ = false;
  for (Piece& p : pieces_) {
    p.live = false;
    if (p.rt) p.rt->gameObject()->SetActive(false);
  }
}

void ClearCelebration::Update() {
  if (!raining_) return;
  const float dt = Time::deltaTime();
  time_ += dt;
  auto* rt = gameObject()->GetComponent<RectTransform>();
  const float bottom = -(rt ? rt->size().y : 1920.f) * 0.5f;
  bool any = false;
  for (Piece& p : pieces_) {
    if (!p.live) continue;
    p.at.y -= p.fall * dt;
    p.angle += p.spin * dt;
    // swayFreq counts full swings per second. The sway shifts only the drawn x and is not added to
    // `at`, so it cannot build up.
    const float sway =
        p.swayAmp * std::sin(time_ * p.swayFreq * glm::two_pi<float>() + p.swayPhase);
    // size.x is the longer side (18 to 30 against 10 to 16), which leaves room for a turned piece.
    if (p.at.y < bottom - p.size.x) {
      p.live = false;
      p.rt->gameObject()->SetActive(false);
      continue;
    }
    any = true;
    p.rt->SetAnchoredPosition(glm::vec2(p.at.x + sway, p.at.y));
    Transform& t = p.rt->transform();
    t.SetLocalRotation(glm::angleAxis(glm::radians(p.angle), glm::vec3(0, 0, 1)));
    // Paper turning over: the piece narrows and widens as it falls.
    const float flip = std::abs(std::cos(time_ * p.flip + p.swayPhase));
    // The width runs between a quarter and full; it does not reach 0, so a piece never vanishes
    // edge-on.
    t.SetLocalScale(glm::vec3(0.25f + 0.75f * flip, 1, 1));
  }
  // With no piece left alive, the next Update returns at once.
  raining_ = any;
}

MD_REGISTER(ClearCelebration) {
  // The lower limit is above 0 because a piece that did not fall would never leave, and the rain
  // would not end.
  t.Field("fallSpeedMin", &ClearCelebration::fallSpeedMin).Range(0.01, 10);
  t.Field("fallSpeedMax", &ClearCelebration::fallSpeedMax).Range(0.01, 10);
  t.Field("spread", &ClearCelebration::spread).Range(0, 10);
  t.Needs("GameEventManager");
  t.Op("Celebrate", &ClearCelebration::Celebrate);
  t.Op("StopCelebration", &ClearCelebration::StopCelebration);
}

}  // namespace md
