/*
 * Moves scene objects between two poses according to named parameters. Each frame Update asks Goal
 * for the weight a motion's parameter wants, steps the motion's stored weight towards it and lets
 * Apply write the blended pose to the target; Rebind does the same without the stepping. The
 * codecs below read the parameters and motions from scene JSON, and the setters change only
 * parameters that already exist.
 */
#include "engine/tween/animator.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"

namespace md {

void Animator::SetBool(const std::string& name, bool value) {
  auto it = bools.find(name);
  // An unknown name is reported and not added, so a misspelt parameter shows up in the log.
  if (it == bools.end()) {
    spdlog::warn("Animator on '{}': no bool parameter '{}'", gameObject()->name, name);
    return;
  }
  it->second = value;
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools.find(name);
  return it != bools.end() && it->second;
}

void Animator::SetFloat(const std::string& name, float value) {
  auto it = floats.find(name);
  if (it == floats.end()) {
    spdlog::warn("Animator on '{}': no float parameter '{}'", gameObject()->name, name);
    return;
  }
  it->second = value;
}

float Animator::GetFloat(const std::string& name) const {
  auto it = floats.find(name);
  return it == floats.end() ? 0.f : it->second;
}

// A bool parameter wins over a float of the same name. A name found in neither map returns the
// present weight, so the motion stays where it is.
float Animator::Goal(const Motion& m) const {
  if (auto b = bools.find(m.parameter); b != bools.end()) return b->second ? 1.f : 0.f;
  if (auto f = floats.find(m.parameter); f != floats.end()) return std::clamp(f->second, 0.f, 1.f);
  return m.weight;
}

void Animator::Apply(const Motion& m) {
  if (!m.target) return;
  // From 2 to 6 at weight 0.25 gives 3. Euler angles are blended per axis too, so 0 to 350 turns
  // the long way round.
  const glm::vec3 v = m.from + (m.to - m.from) * m.weight;
  Transform& t = m.target->transform();
  switch (m.property) {
    case Property::kLocalPosition:
      t.SetLocalPosition(v);
      break;
    case Property::kLocalEulerAngles:
      t.SetLocalEulerAngles(v);
      break;
    case Property::kLocalScale:
      t.SetLocalScale(v);
      break;
  }
}

void Animator::Rebind() {
  for (Motion& m : motions) {
    m.weight = Goal(m);
    Apply(m);
  }
}

void Animator::Update() {
  const float dt = float(Time::deltaTime());
  for (Motion& m : motions) {
    const float goal = Goal(m);
    // The exact comparison works because the clamping below lands on the goal itself. A motion at
    // rest writes nothing, which leaves its target free for other code to move.
    if (m.weight == goal) continue;
    if (m.duration <= 0.f) {
      m.weight = goal;
    } else {
      // A 0.1 second motion at a 0.02 second frame moves 0.2 of the way. The rate is per full
      // range, so going from 0.6 back to 0 takes 0.06 seconds.
      const float step = dt / m.duration;
      m.weight =
          goal > m.weight ? std::min(goal, m.weight + step) : std::max(goal, m.weight - step);
    }
    Apply(m);
  }
}

// Keys that are absent keep the defaults; only the parameter is required. weight is not a key,
// since Rebind sets it on enabling.
void FieldCodec<Animator::Motion>::Read(const json& j, Animator::Motion& out, FieldContext& ctx) {
  if (!j.is_object())
    ctx.Fail("a motion is an object with \"parameter\", \"target\" and \"property\"");
  for (auto& [k, v] : j.items()) {
    if (k == "parameter") {
      FieldCodec<std::string>::Read(v, out.parameter, ctx);
    } else if (k == "target") {
      FieldCodec<Object*>::Read(v, out.target, ctx);
    } else if (k == "property") {
      std::string p;
      FieldCodec<std::string>::Read(v, p, ctx);
      if (p == "localPosition") {
        out.property = Animator::Property::kLocalPosition;
      } else if (p == "localEulerAngles") {
        out.property = Animator::Property::kLocalEulerAngles;
      } else if (p == "localScale") {
        out.property = Animator::Property::kLocalScale;
      } else {
        ctx.Fail("motion: property '" + p +
                 "' is not localPosition, localEulerAngles or localScale");
      }
    } else if (k == "from") {
      FieldCodec<glm::vec3>::Read(v, out.from, ctx);
    } else if (k == "to") {
      FieldCodec<glm::vec3>::Read(v, out.to, ctx);
    } else if (k == "duration") {
      FieldCodec<float>::Read(v, out.duration, ctx);
      if (out.duration < 0.f) ctx.Fail("motion: duration must not be negative");
    } else {
      ctx.Fail("motion: unknown key '" + k + "'");
    }
  }
  if (out.parameter.empty()) ctx.Fail("motion: no \"parameter\"");
}

void FieldCodec<std::map<std::string, bool>>::Read(const json& j, std::map<std::string, bool>& out,
                                                   FieldContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected an object of names and true or false");
  out.clear();
  for (auto& [k, v] : j.items()) FieldCodec<bool>::Read(v, out[k], ctx);
}

void FieldCodec<std::map<std::string, float>>::Read(const json& j,
                                                    std::map<std::string, float>& out,
                                                    FieldContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected an object of names and numbers");
  out.clear();
  for (auto& [k, v] : j.items()) FieldCodec<float>::Read(v, out[k], ctx);
}

MD_REGISTER(Animator) {
  t.Field("bools", &Animator::bools);
  t.Field("floats", &Animator::floats);
  t.Field("motions", &Animator::motions);
}

}  // namespace md
