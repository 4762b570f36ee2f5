/*
 * Warns about unknown image types and text alignments, packs a text's fields into the style that
 * layout takes, and runs a button's click actions. A click works from a snapshot in calls_, one
 * slot per level of nested clicks: AddListener and OnLoaded make room in the first slot, and Click
 * fills the slot at depth_ and runs it.
 */
#include "engine/ui/graphic.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"

namespace md {

void Image::Awake() {
  if (type != "Auto" && type != "Simple" && type != "Sliced" && type != "Filled")
    spdlog::warn(
        "{}: Image.imageType '{}' is not Auto, Simple, Sliced or Filled; drawing it as Auto",
        gameObject()->path(), type);
}

// The parsed value is dropped: style() reads the string again on each call, so a later change
// takes effect but gets no warning.
void Text::Awake() {
  TextAnchor a;
  if (!ParseTextAnchor(alignment, a))
    spdlog::warn("{}: Text.alignment '{}' is not one of UpperLeft ... LowerRight; centring it",
                 gameObject()->path(), alignment);
}

TextStyle Text::style() const {
  TextStyle s;
  s.fontSize = fontSize;
  s.color = color;
  if (!ParseTextAnchor(alignment, s.alignment)) s.alignment = TextAnchor::MiddleCenter;
  s.wrap = wrap;
  s.bestFit = bestFit;
  s.lineSpacing = lineSpacing;
  s.outlineColor = outlineColor;
  s.outlineWidth = outlineWidth;
  return s;
}

void Button::AddListener(std::function<void()> fn) {
  listeners_.push_back(std::make_shared<const std::function<void()>>(std::move(fn)));
  if (calls_.empty()) calls_.push_back(std::make_unique<Calls>());
  calls_[0]->listeners.reserve(listeners_.size());
}

void Button::OnLoaded() {
  if (calls_.empty()) calls_.push_back(std::make_unique<Calls>());
  // Element by element, so the copies' texts keep their storage from click to click.
  calls_[0]->bindings = onClick;
  calls_[0]->listeners.reserve(listeners_.size());
}

// Does not look at interactable or enabled; for taps UiSystem has checked both before calling,
// while a direct call runs regardless.
void Button::Click() {
  ++clicks_;
  // A first click uses calls_[0]; if one of its actions clicks this button again, depth_ is 1 and
  // the inner click fills calls_[1].
  if (depth_ == calls_.size()) calls_.push_back(std::make_unique<Calls>());
  Calls& c = *calls_[depth_];
  if (c.bindings.size() < onClick.size()) c.bindings.resize(onClick.size());
  for (size_t i = 0; i < onClick.size(); ++i) c.bindings[i] = onClick[i];
  // Click never shrinks bindings, so count marks the live part: with three copies held and two
  // entries in onClick, the third is not called.
  c.count = onClick.size();
  c.listeners.assign(listeners_.begin(), listeners_.end());
  struct Depth {
    size_t& d;
    Calls& c;
    ~Depth() {
      c.listeners.clear();
      c.count = 0;
      --d;
    }
  } depth{++depth_, c};
  for (size_t i = 0; i < c.count; ++i) c.bindings[i].Call();
  for (const Listener& fn : c.listeners) (*fn)();
}

// Ends the pressed look at once. UiSystem still remembers the button until release, so one enabled
// again before then can still click.
void Button::OnDisable() {
  pressed_ = false;
}

MD_REGISTER(Image) {
  t.Field("color", &Image::color);
  t.Field("raycastTarget", &Image::raycastTarget);
  t.Field("sprite", &Image::sprite);
  t.Field("imageType", &Image::type);  // "type" names the component itself
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("preserveAspect", &Image::preserveAspect);
  t.Field("borderScale", &Image::borderScale);
}

MD_REGISTER(Text) {
  t.Field("text", &Text::text);
  t.Field("font", &Text::font);
  t.Field("fontSize", &Text::fontSize);
  t.Field("color", &Text::color);
  t.Field("alignment", &Text::alignment);
  t.Field("wrap", &Text::wrap);
  t.Field("bestFit", &Text::bestFit);
  t.Field("lineSpacing", &Text::lineSpacing);
  t.Field("outlineColor", &Text::outlineColor);
  t.Field("outlineWidth", &Text::outlineWidth);
  t.Field("raycastTarget", &Text::raycastTarget);
}

MD_REGISTER(Button) {
  t.Field("onClick", &Button::onClick);
  t.Field("interactable", &Button::interactable);
  t.Field("pressedColor", &Button::pressedColor);
  t.Field("pressedScale", &Button::pressedScale);
  t.Op("Click", &Button::Click);
}

}  // namespace md
