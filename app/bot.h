#pragma once
// The built-in player of --bot: drags the armed box to a spot and lets go,
// takes the rewarded bonus now and then, closes the colour lesson with a tap,
// buys the cheapest skin it can afford on the start screen and wears it
// (having first tapped the next dearer one, which the store refuses),
// taps to switch the balls' colour when the gates below the leading balls
// want the other one, drags a full transfer cup aside and lets it pour, and
// presses the retry and next buttons when they show. It plays as a person
// can: through the same input queue as a person's pointer (events between
// frames), never while an ad card or the review card covers the screen (it
// waits for the ad to end, so a rewarded video pays), and with every drag,
// hold and wait measured in seconds of game time, so it plays alike at any
// frame rate. Its choices draw from the "bot" random stream only.
//
// The human profile (--bot human) plays late and a little off, as a person
// does: each reaction (the drag of a newly armed box, a colour tap, the grab
// of a full cup, the lesson's tap) comes a reaction time after the moment
// that asks for it, and a drag ends near its aim, not on it.
#include <glm/vec2.hpp>

#include "engine/core/engine.h"

namespace md {

class BallController;
class BallMove;
class NextCup;
class UIManager;

class Bot final : public EngineModule {
 public:
  enum class Profile { kSteady, kHuman };
  explicit Bot(Profile profile = Profile::kSteady) : profile_(profile) {}

  // Game seconds of the gestures.
  static constexpr double kDragSeconds = 1.0 / 3.0;  // the box from the press to its spot
  static constexpr double kHoldSeconds = 1.0 / 6.0;  // held there so the smoothing catches up
  static constexpr double kCupDragSeconds = 1.0 / 3.0;
  static constexpr double kCupHoldSeconds = 0.2;
  static constexpr double kCupLookSeconds = 0.6;  // the steady bot looks at a full cup first
  static constexpr double kButtonSeconds = 0.5;   // a stage-end button shows, then is pressed
  static constexpr double kTapGapSeconds = 0.25;  // least time between two colour taps
  static constexpr double kStoreTapSeconds = 0.2;
  static constexpr float kCupDragUnits = 3.5f;  // how far aside a full cup is dragged
  // The human profile: reaction 0.35 s +- 0.1, a drag's end within 0.6 units of its aim.
  static constexpr float kReactionSeconds = 0.35f;
  static constexpr float kReactionSpread = 0.1f;
  static constexpr float kAimSpread = 0.6f;

  void EndFrame() override;

 private:
  enum class State { kWaiting, kPressing, kDragging, kReleased };
  enum class CupState { kIdle, kSeen, kDragging };
  enum class Store { kIdle, kOpened, kLooked, kTabbed, kOffered, kBought };
  bool human() const { return profile_ == Profile::kHuman; }
  // A reaction time (human) or none (steady).
  double Reaction();
  // Where a drag aimed at `x` ends: on it (steady) or near it (human).
  float DragEnd(float x);
  void TapButton(Object* button);
  // The balls about to meet a gate mostly meet one of the other colour.
  bool WantsColourTap(const BallController& bc, const BallMove& launcher) const;
  // Taps for the other colour when the balls want it (the human: a reaction
  // time after it saw that).
  void PlayColour(const BallMove& launcher);
  // Grabs a full cup and drags it aside; true while the cup has the pointer.
  bool PlayCup();
  // An ad card or the review card covers the screen: the bot waits (and in a
  // window closes an ad once its countdown has run out, declines the review).
  bool WaitForCards();
  // The store, the bonus and the lesson; true when it used this frame.
  bool UseStoreAndBonus(const BallMove& launcher, const UIManager& hud);

  Profile profile_;
  State state_ = State::kWaiting;
  double pressAt_ = 0;  // game time the box drag begins (pressing) or began (dragging)
  glm::vec2 from_{0}, to_{0};
  double buttonSeenAt_ = -1;
  double lastTapAt_ = -1;
  double tapAt_ = -1;  // a colour tap decided and due at this game time
  CupState cupState_ = CupState::kIdle;
  NextCup* cup_ = nullptr;
  double cupAt_ = 0;  // game time of the grab (seen) or of its start (dragging)
  glm::vec2 cupFrom_{0}, cupTo_{0};
  double lessonTapAt_ = -1;  // real time: the lesson stops game time
  Store store_ = Store::kIdle;
  int storeSkin_ = -1;
  int lookSkin_ = -1;  // a skin beyond the balance, tapped on the way
  bool storeVisited_ = false;
  double storeNextAt_ = 0;
  bool bonusDecided_ = false;
  bool bonusTake_ = false;
  double bonusAt_ = 0;
};

}  // namespace md
