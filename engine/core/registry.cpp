/*
 * Holds the table of component types that scenes refer to, and turns scene JSON into colours and
 * bindings. Types enter through Add at start-up and are then found by name or by C++ class.
 * Readers report bad input through FieldContext::Fail, which throws with the place of the fault. A
 * binding's operation and argument kind are checked while it is read; Call later finds the
 * operation again by name and runs it on the stored target.
 */
#include "engine/core/registry.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace md {

// Gives text such as "a.json: /Root/Child: Type.field: reason", leaving out an empty type or field
// name. It must not return: callers use a pointer straight after failing on null, and the hex
// digit lambda has no value to give after it.
void FieldContext::Fail(const std::string& what) const {
  std::string where = file + ": " + (objectPath.empty() ? std::string("/") : objectPath);
  if (!typeName.empty()) where += ": " + typeName;
  if (!fieldName.empty()) where += "." + fieldName;
  throw SceneError(where + ": " + what);
}

void FieldCodec<Color>::Read(const json& j, Color& out, FieldContext& ctx) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    auto hex = [&](size_t i) -> int {
      auto d = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        ctx.Fail("bad colour '" + s + "'");
      };
      return d(s[i]) * 16 + d(s[i + 1]);
    };
    // The length is settled first, so the indexing below needs no bounds checks.
    if (s.size() != 7 && s.size() != 9) ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    if (s[0] != '#') ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    // "#ff8000" gives 15*16+15 = 255, then 8*16+0 = 128, then 0, with alpha 255 because no fourth
    // pair is present.
    out = Color::FromBytes(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 255);
    return;
  }
  float v[4] = {1, 1, 1, 1};
  ReadFloats<4>(j, v, ctx, 3);
  out = Color(v[0], v[1], v[2], v[3]);
}

void FieldInfo::CheckLimits(const json& j, FieldContext& ctx) const {
  if (minCount > 0 && j.is_array() && j.size() < minCount)
    ctx.Fail("expected at least " + std::to_string(minCount) + " values, found " +
             std::to_string(j.size()));
  // Only a field open at both ends skips the check; a single finite bound is still enforced.
  if (std::isinf(lo) && std::isinf(hi)) return;
  auto fmt = [](double d) {
    std::string s = json(d).dump();
    // The dump of 10.0 is "10.0"; cutting the tail makes the message read "0..10".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
  };
  auto check = [&](const json& v, const std::string& where) {
    if (!v.is_number()) return;
    const double d = v.get<double>();
    // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
    // too.
    if (!(d >= lo && d <= hi))
      ctx.Fail(where + v.dump() + " is outside " + fmt(lo) + ".." + fmt(hi));
  };
  if (!j.is_array()) return check(j, "");
  for (size_t i = 0; i < j.size(); ++i) {
    const json& e = j[i];
    // Looks one level into nested arrays, for lists of vectors. The message names the outer index
    // only, as in "[2]: 7 is outside 0..5".
    if (e.is_array()) {
      for (const json& x : e) check(x, "[" + std::to_string(i) + "]: ");
    } else {
      check(e, "[" + std::to_string(i) + "]: ");
    }
  }
}

const FieldInfo* ComponentType::field(const std::string& n) const {
  for (auto& f : fields) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

const OpInfo* ComponentType::op(const std::string& n) const {
  for (auto& o : ops) {
    if (o.name == n) return &o;
  }
  return nullptr;
}

const Component* ComponentType::prototype() const {
  // Made on first request and once per type, even with several threads asking. The type keeps
  // ownership of the returned component.
  std::call_once(protoOnce_, [this] { prototype_ = create(); });
  return prototype_.get();
}

std::unique_ptr<Component> ComponentType::Clone(const Component& src) const {
  std::unique_ptr<Component> c = create();
  // Only registered fields are carried over; other state stays as create() left it.
  for (auto& f : fields) f.copy(c.get(), &src);
  return c;
}

ComponentRegistry& ComponentRegistry::Get() {
  // A local static is built on first use, so registrations made during static initialisation find
  // it ready whatever their order.
  static ComponentRegistry r;
  return r;
}

ComponentType& ComponentRegistry::Add(std::unique_ptr<ComponentType> t) {
  // Registration runs at start-up, next to each class: a fault here is the
  // program's own, so it stops the start instead of leaving a log line.
  ComponentType& ref = *t;
  if (byName_.count(ref.name)) {
    // Two registrations of one name would make scenes ambiguous.
    throw std::logic_error("component type '" + ref.name + "' registered twice");
  }
  if (byType_.count(ref.type)) {
    throw std::logic_error("component type '" + ref.name +
                           "': its class is already registered as '" + byType_[ref.type]->name +
                           "'");
  }
  for (auto& f : ref.fields) {
    // These keys belong to the component entry itself, so such a field could
    // never be set from a scene.
    if (f.name == "type" || f.name == "enabled")
      throw std::logic_error("component type '" + ref.name + "' has a field named '" + f.name +
                             "', which scenes cannot set");
  }
  // The tables change only after all checks have passed. They hold raw pointers, which stay valid
  // as types_ grows because each type has its own heap allocation.
  byName_[ref.name] = &ref;
  byType_[ref.type] = &ref;
  types_.push_back(std::move(t));
  return ref;
}

const ComponentType* ComponentRegistry::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(std::type_index t) const {
  auto it = byType_.find(t);
  return it == byType_.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> n;
  for (auto& t : types_) n.push_back(t->name);
  return n;
}

void Binding::Call() const {
  if (!target) return;
  const OpInfo* info = target->type() ? target->type()->op(op) : nullptr;
  if (!info) {
    spdlog::error("binding: '{}' is not an operation of '{}'", op, target->name());
    return;
  }
  info->call(target, arg);
}

void FieldCodec<Binding>::Read(const json& j, Binding& out, FieldContext& ctx) {
  if (!j.is_object() || !j.contains("target") || !j.contains("type") || !j.contains("op"))
    ctx.Fail("a binding needs \"target\", \"type\" and \"op\"");
  // Refusing unknown keys turns a slip such as "args" into an error instead of a silently lost
  // argument.
  for (auto& [k, v] : j.items()) {
    if (k != "target" && k != "type" && k != "op" && k != "arg")
      ctx.Fail("binding: unknown key '" + k + "'");
  }
  if (!j["type"].is_string() || !j["op"].is_string() || !j["target"].is_string())
    ctx.Fail("binding: target, type and op are texts");
  const ComponentType* t = ComponentRegistry::Get().Find(j["type"].get<std::string>());
  if (!t) ctx.Fail("binding: unknown component type '" + j["type"].get<std::string>() + "'");
  const OpInfo* op = t->op(j["op"].get<std::string>());
  if (!op)
    ctx.Fail("binding: '" + t->name + "' has no operation '" + j["op"].get<std::string>() + "'");
  // The matcher below captures nothing, so it reaches the wanted type through static storage;
  // thread_local gives each thread its own.
  static thread_local const ComponentType* want = nullptr;
  want = t;
  Component* target = ctx.ResolveComponent(
      j["target"].get<std::string>(),
      [](const Component* c) {
        // The class comparison also accepts a component whose type() is not set to this entry.
        return c->type() == want || std::type_index(typeid(*c)) == want->type;
      },
      typeid(Component));
  OpArg arg;
  // A missing "arg" reads as null, just like an explicit null, which is what an operation without
  // argument requires.
  const json a = j.value("arg", json());
  switch (op->arg) {
    case ArgKind::kNone:
      if (!a.is_null()) ctx.Fail("binding: '" + op->name + "' takes no argument");
      break;
    case ArgKind::kInt:
      // Tested before get, which converts numbers without a range check.
      if (!IntegerFits<int>(a)) ctx.Fail("binding: '" + op->name + "' takes an integer");
      arg = a.get<int>();
      break;
    case ArgKind::kFloat:
      if (!NumberFits<float>(a)) ctx.Fail("binding: '" + op->name + "' takes a number");
      arg = a.get<float>();
      break;
    case ArgKind::kBool:
      if (!a.is_boolean()) ctx.Fail("binding: '" + op->name + "' takes true or false");
      arg = a.get<bool>();
      break;
    case ArgKind::kText:
      if (!a.is_string()) ctx.Fail("binding: '" + op->name + "' takes a text");
      arg = a.get<std::string>();
      break;
    case ArgKind::kObject:
      if (!a.is_string()) ctx.Fail("binding: '" + op->name + "' takes an object path");
      arg = ctx.ResolveObject(a.get<std::string>());
      break;
  }
  // Written only once everything has passed, so a failed read leaves the old binding whole.
  out.target = target;
  out.op = op->name;
  out.arg = arg;
}

void FieldCodec<Binding>::Remap(Binding& b, const RemapMap& m) {
  // Pointers absent from the map are kept, so a binding to something outside the remapped set
  // still points there. An object argument is remapped separately from the target.
  auto it = m.find(static_cast<const Component*>(b.target));
  if (it != m.end()) b.target = static_cast<Component*>(it->second);
  if (auto* o = std::get_if<Object*>(&b.arg)) {
    auto jt = m.find(*o);
    if (jt != m.end()) *o = static_cast<Object*>(jt->second);
  }
}

}  // namespace md
