#pragma once
// --show NAME, a developer's switch for screenshots and layout checks: once
// the game scene has laid out its first stage, opens one of the game's
// screens as a player would reach it, through the HUD's own operations:
//
//   start     the start screen as it comes (nothing is opened)
//   play      the first touch made and the goal filling (132 of 50)
//   settings  the settings panel
//   store     the skin store; "epic" its second tab
//   purchase  the store offering the cheapest locked skin (needs the coins)
//   refused   the store refusing the dearest locked skin
//   clear     a clear with 132 balls in the goal (the ranking climbs, then
//             the bonus gauge swings and the next button grows)
//   fail      a failure (the retry button shows 1 s later)
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace md {

class GameEventManager;
class UIManager;

class ScreenShow final : public EngineModule {
 public:
  // The names --show takes.
  static const std::vector<std::string>& Names();
  explicit ScreenShow(std::string name) : name_(std::move(name)) {}
  void EndFrame() override;

 private:
  void Open(UIManager& hud, GameEventManager& events);
  std::string name_;
  int framesInGame_ = 0;
  bool done_ = false;
};

}  // namespace md
