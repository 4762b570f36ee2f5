#include "game/hud/settings_switches.h"

#include "engine/core/object.h"
#include "engine/prefs/prefs.h"
#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/stage/pref_keys.h"

namespace md::settings_switches {

States Stored() {
  States s;
  s.vibration = PlayerPrefs::GetInt(keys::kIsOnHaptic, 0) == 0;
  s.sound = PlayerPrefs::GetInt(keys::kIsOnAudio, 0) == 0;
  s.music = PlayerPrefs::GetInt(keys::kIsOnMusic, 0) == 0;
  s.reduceMotion = PlayerPrefs::GetInt(keys::kReduceMotion, 0) == 1;
  s.shapes = PlayerPrefs::GetInt(keys::kShapes, 0) > 0;
  return s;
}

void Flip(const std::vector<Object*>& buttons, const std::vector<Sprite*>& looks, int index,
          bool on) {
  Object* sw = index >= 0 && index < int(buttons.size()) ? buttons[size_t(index)] : nullptr;
  if (!sw || sw->childCount() < 2) return;
  if (Image* state = sw->child(0)->GetComponent<Image>()) {
    Sprite* look = looks.size() >= 2 ? looks[on ? 0 : 1] : nullptr;
    if (look) state->SetSprite(look);
  }
  // A knob inside a panel that has never been shown has not been laid out
  // yet: settle its place first, or the layout would undo the move.
  if (auto* rt = sw->child(1)->GetComponent<RectTransform>()) rt->Sync();
  Transform& knob = sw->child(1)->transform();
  glm::vec3 p = knob.localPosition();
  p.x = -p.x;
  knob.SetLocalPosition(p);
}

}  // namespace md::settings_switches
