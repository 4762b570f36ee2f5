/*
 * Runs a button's scene bindings and code listeners from a snapshot taken per nesting depth, so a
 * handler may edit the lists or click again without disturbing the round in progress. Loading and
 * adding listeners prepare the first snapshot's storage ahead of a click.
 */
#include "engine/ui/button.h"

#include "engine/core/registry.h"

namespace md {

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

void Button::Click() {
  ++clicks_;
  if (depth_ == calls_.size()) calls_.push_back(std::make_unique<Calls>());
  Calls& c = *calls_[depth_];
  // Grows but never shrinks, so spare entries keep their storage; count marks how many belong to
  // this click.
  if (c.bindings.size() < onClick.size()) c.bindings.resize(onClick.size());
  for (size_t i = 0; i < onClick.size(); ++i) c.bindings[i] = onClick[i];
  c.count = onClick.size();
  c.listeners.assign(listeners_.begin(), listeners_.end());
  // The destructor also runs when a handler throws, dropping the listener copies and giving this
  // depth back.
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

void Button::OnDisable() {
  pressed_ = false;
}

MD_REGISTER(Button) {
  t.Field("onClick", &Button::onClick);
  t.Field("interactable", &Button::interactable);
  t.Field("pressedColor", &Button::pressedColor);
  t.Field("pressedScale", &Button::pressedScale);
  t.Op("Click", &Button::Click);
}

}  // namespace md
