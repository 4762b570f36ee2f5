#pragma once
// The component registry: each component type registers, next to its class,
// its type name, its scene fields and its bindable operations:
//
//   MD_REGISTER(Spinner) {
//     t.Field("speed", &Spinner::speed);
//     t.Op("Reverse", &Spinner::Reverse);
//   }
//
// A type name registered twice is a startup error (std::logic_error).
// Registration is explicit: the macro defines RegisterType_Spinner(), which
// the library's registration function calls.
//
// Scene loading uses it to validate and build objects, Instantiate to copy
// components, Invoke and UI buttons to call operations by name.
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

using json = nlohmann::json;

// A load that cannot go on: the message names the file, the object path and
// the field.
struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SceneSnapshot;

// Map from originals to copies, used to retarget references after a copy.
using RemapMap = std::unordered_map<const void*, void*>;

// What a field reader sees: where it is (for messages), and how to resolve
// references. While validating, nothing exists yet: Resolve* return nullptr
// after checking that the target would exist.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  bool validating() const { return validating_; }
  // Throws SceneError "file: /object/path: Type.field: what".
  [[noreturn]] void Fail(const std::string& what) const;
  // Object at a path: "/A/B" from the scene root, "./A" below the holder,
  // "../A" beside it, "." the holder itself.
  virtual Object* ResolveObject(const std::string& path) = 0;
  // First component on the object at the path for which `isA` holds.
  virtual Component* ResolveComponent(const std::string& path, bool (*isA)(const Component*),
                                      const std::type_info& type) = 0;
  // The whole scene document, for asset sections (materials, clips).
  virtual const json& document() const = 0;
  // Whether an asset made by code is known: from the snapshot when the
  // document is validated off the main thread, else from `live`.
  bool KnownAsset(const std::string& kind, const std::string& name,
                  const std::function<bool()>& live) const;
  // The name an asset field holds: false for null (no asset); anything but
  // a text fails with "expected a <kind> name".
  bool AssetName(const json& j, const char* kind, std::string& name) const;

  std::string file, objectPath, typeName, fieldName;
  // What a background load may know of the running program (see scene.h).
  const SceneSnapshot* snapshot = nullptr;

 protected:
  bool validating_ = false;
};

// Codecs from JSON to field values. Modules add specialisations for their own
// asset types (materials, meshes, clips, sprites).
template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
  static void Read(const json& j, bool& out, FieldContext& ctx) {
    if (!j.is_boolean()) ctx.Fail("expected true or false");
    out = j.get<bool>();
  }
};
// True when `j` is an integer that `T` holds without wrapping or truncation.
template <class T>
bool IntegerFits(const json& j) {
  if (!j.is_number_integer()) return false;
  if (j.is_number_unsigned()) return j.get<uint64_t>() <= uint64_t(std::numeric_limits<T>::max());
  const int64_t v = j.get<int64_t>();
  if constexpr (std::is_signed_v<T>) {
    return v >= int64_t(std::numeric_limits<T>::min()) &&
           v <= int64_t(std::numeric_limits<T>::max());
  } else {
    return v >= 0 && uint64_t(v) <= uint64_t(std::numeric_limits<T>::max());
  }
}
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Read(const json& j, T& out, FieldContext& ctx) {
    if (!j.is_number_integer()) ctx.Fail("expected an integer");
    if (!IntegerFits<T>(j)) ctx.Fail("integer " + j.dump() + " is out of range");
    out = j.get<T>();
  }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void Read(const json& j, T& out, FieldContext& ctx) {
    if (!j.is_number_integer()) ctx.Fail("expected an integer (enumeration value)");
    if (!IntegerFits<int>(j)) ctx.Fail("integer " + j.dump() + " is out of range");
    out = static_cast<T>(j.get<int>());
  }
};
// A number that `T` holds: finite and within its range (a double beyond the
// range of a float has no float value).
template <class T>
bool NumberFits(const json& j) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  return std::isfinite(d) && d >= double(std::numeric_limits<T>::lowest()) &&
         d <= double(std::numeric_limits<T>::max());
}
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Read(const json& j, T& out, FieldContext& ctx) {
    if (!j.is_number()) ctx.Fail("expected a number");
    if (!NumberFits<T>(j)) ctx.Fail("number " + j.dump() + " is out of range");
    out = j.get<T>();
  }
};
template <>
struct FieldCodec<std::string> {
  static void Read(const json& j, std::string& out, FieldContext& ctx) {
    if (!j.is_string()) ctx.Fail("expected a text");
    out = j.get<std::string>();
  }
};
template <int N>
void ReadFloats(const json& j, float* out, FieldContext& ctx, int minCount = N) {
  if (!j.is_array() || int(j.size()) < minCount || int(j.size()) > N)
    ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) ctx.Fail("expected an array of numbers");
    if (!NumberFits<float>(j[i])) ctx.Fail("number " + j[i].dump() + " is out of range");
    out[i] = j[i].get<float>();
  }
}
template <>
struct FieldCodec<glm::vec2> {
  static void Read(const json& j, glm::vec2& out, FieldContext& ctx) {
    ReadFloats<2>(j, &out.x, ctx);
  }
};
template <>
struct FieldCodec<glm::vec3> {
  static void Read(const json& j, glm::vec3& out, FieldContext& ctx) {
    ReadFloats<3>(j, &out.x, ctx);
  }
};
template <>
struct FieldCodec<glm::vec4> {
  static void Read(const json& j, glm::vec4& out, FieldContext& ctx) {
    ReadFloats<4>(j, &out.x, ctx);
  }
};
// Colours: "#rrggbb", "#rrggbbaa" or [r, g, b] / [r, g, b, a] in 0..1.
template <>
struct FieldCodec<Color> {
  static void Read(const json& j, Color& out, FieldContext& ctx);
};
template <>
struct FieldCodec<Object*> {
  static void Read(const json& j, Object*& out, FieldContext& ctx) {
    if (j.is_null()) {
      out = nullptr;
      return;
    }
    if (!j.is_string()) ctx.Fail("expected an object path");
    out = ctx.ResolveObject(j.get<std::string>());
  }
  static void Remap(Object*& v, const RemapMap& m) {
    auto it = m.find(v);
    if (it != m.end()) v = static_cast<Object*>(it->second);
  }
};
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static void Read(const json& j, T*& out, FieldContext& ctx) {
    if (j.is_null()) {
      out = nullptr;
      return;
    }
    if (!j.is_string()) ctx.Fail("expected a path to an object with the component");
    out = dynamic_cast<T*>(ctx.ResolveComponent(
        j.get<std::string>(),
        [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }, typeid(T)));
  }
  static void Remap(T*& v, const RemapMap& m) {
    auto it = m.find(static_cast<const Component*>(v));
    if (it != m.end()) v = static_cast<T*>(static_cast<Component*>(it->second));
  }
};

template <class T, class = void>
struct HasRemap : std::false_type {};
template <class T>
struct HasRemap<T, std::void_t<decltype(FieldCodec<T>::Remap(
                       std::declval<T&>(), std::declval<const RemapMap&>()))>> : std::true_type {};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(const json& j, std::vector<T>& out, FieldContext& ctx) {
    if (!j.is_array()) ctx.Fail("expected an array");
    out.clear();
    out.reserve(j.size());
    for (auto& e : j) {
      T v{};
      FieldCodec<T>::Read(e, v, ctx);
      out.push_back(std::move(v));
    }
  }
  static void Remap(std::vector<T>& v, const RemapMap& m) {
    if constexpr (HasRemap<T>::value) {
      for (auto& e : v) FieldCodec<T>::Remap(e, m);
    }
  }
};
template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
  static void Read(const json& j, std::array<T, N>& out, FieldContext& ctx) {
    if (!j.is_array() || j.size() > N)
      ctx.Fail("expected an array of at most " + std::to_string(N) + " values");
    for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::Read(j[i], out[i], ctx);
  }
  static void Remap(std::array<T, N>& v, const RemapMap& m) {
    if constexpr (HasRemap<T>::value) {
      for (auto& e : v) FieldCodec<T>::Remap(e, m);
    }
  }
};

// Arguments of bindable operations.
enum class ArgKind { kNone, kInt, kFloat, kText, kObject, kBool };
using OpArg = std::variant<std::monostate, int, float, std::string, Object*, bool>;

struct FieldInfo {
  std::string name;
  // Limits the game relies on, checked when a scene is validated: every
  // number in the value (each element of an array) within [lo, hi], and an
  // array of at least minCount elements.
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  size_t minCount = 0;
  // Throws through ctx.Fail when `j` breaks the limits.
  void CheckLimits(const json& j, FieldContext& ctx) const;
  std::function<void(Component*, const json&, FieldContext&)> read;  // null component: validate
  std::function<void(Component* dst, const Component* src)> copy;
  std::function<void(Component*, const RemapMap&)> remap;
};

struct OpInfo {
  std::string name;
  ArgKind arg = ArgKind::kNone;
  std::function<void(Component*, const OpArg&)> call;
};

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  // Types this one calls through their instance: a scene holding this type
  // must hold each of them too.
  std::vector<std::string> needs;
  // The callbacks the type has its own of (Component::kCalls* bits): the
  // engine's per-frame loops leave out the components with no FixedUpdate,
  // Update or LateUpdate, so a pool of a few thousand balls costs them
  // nothing, and a trigger event goes only to the components that hear it.
  uint8_t callbacks = Component::kCallsAll;

  const FieldInfo* field(const std::string& n) const;
  const OpInfo* op(const std::string& n) const;
  // A new component with every registered field copied from `src`.
  std::unique_ptr<Component> Clone(const Component& src) const;
  // A default instance for type tests while validating (made once).
  const Component* prototype() const;

 private:
  mutable std::once_flag protoOnce_;
  mutable std::unique_ptr<Component> prototype_;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Get();
  ComponentType& Add(std::unique_ptr<ComponentType> t);
  const ComponentType* Find(const std::string& name) const;
  const ComponentType* Find(std::type_index t) const;
  std::vector<std::string> Names() const;

 private:
  std::vector<std::unique_ptr<ComponentType>> types_;
  std::unordered_map<std::string, ComponentType*> byName_;
  std::unordered_map<std::type_index, ComponentType*> byType_;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : t_(t) {}

  template <class M, class B>
  TypeBuilder& Field(const char* name, M B::*member) {
    static_assert(std::is_base_of_v<B, T>);
    M T::*m = member;
    FieldInfo f;
    f.name = name;
    f.read = [m](Component* c, const json& j, FieldContext& ctx) {
      if (c) {
        FieldCodec<M>::Read(j, static_cast<T*>(c)->*m, ctx);
      } else {
        M scratch{};
        FieldCodec<M>::Read(j, scratch, ctx);
      }
    };
    f.copy = [m](Component* dst, const Component* src) {
      static_cast<T*>(dst)->*m = static_cast<const T*>(src)->*m;
    };
    if constexpr (HasRemap<M>::value) {
      f.remap = [m](Component* c, const RemapMap& map) {
        FieldCodec<M>::Remap(static_cast<T*>(c)->*m, map);
      };
    }
    t_.fields.push_back(std::move(f));
    return *this;
  }

  // Limits of the field declared last (see FieldInfo).
  TypeBuilder& Range(double lo, double hi) {
    t_.fields.back().lo = lo;
    t_.fields.back().hi = hi;
    return *this;
  }
  TypeBuilder& MinCount(size_t n) {
    t_.fields.back().minCount = n;
    return *this;
  }
  // A manager this type calls through its instance (see ComponentType).
  TypeBuilder& Needs(const char* typeName) {
    t_.needs.push_back(typeName);
    return *this;
  }

  template <class B>
  TypeBuilder& Op(const char* name, void (B::*m)()) {
    return AddOp(name, ArgKind::kNone,
                 [m](Component* c, const OpArg&) { (static_cast<T*>(c)->*m)(); });
  }
  template <class B>
  TypeBuilder& Op(const char* name, void (B::*m)(int)) {
    return AddOp(name, ArgKind::kInt,
                 [m](Component* c, const OpArg& a) { (static_cast<T*>(c)->*m)(std::get<int>(a)); });
  }
  template <class B>
  TypeBuilder& Op(const char* name, void (B::*m)(float)) {
    return AddOp(name, ArgKind::kFloat, [m](Component* c, const OpArg& a) {
      (static_cast<T*>(c)->*m)(std::get<float>(a));
    });
  }
  template <class B>
  TypeBuilder& Op(const char* name, void (B::*m)(bool)) {
    return AddOp(name, ArgKind::kBool, [m](Component* c, const OpArg& a) {
      (static_cast<T*>(c)->*m)(std::get<bool>(a));
    });
  }
  template <class B>
  TypeBuilder& Op(const char* name, void (B::*m)(const std::string&)) {
    return AddOp(name, ArgKind::kText, [m](Component* c, const OpArg& a) {
      (static_cast<T*>(c)->*m)(std::get<std::string>(a));
    });
  }
  template <class B>
  TypeBuilder& Op(const char* name, void (B::*m)(Object*)) {
    return AddOp(name, ArgKind::kObject, [m](Component* c, const OpArg& a) {
      (static_cast<T*>(c)->*m)(std::get<Object*>(a));
    });
  }

 private:
  TypeBuilder& AddOp(const char* name, ArgKind k, std::function<void(Component*, const OpArg&)> f) {
    t_.ops.push_back(OpInfo{name, k, std::move(f)});
    return *this;
  }
  ComponentType& t_;
};

// The Component::kCalls* bits of the callbacks `T` has its own of (or
// inherits from a base other than Component). One the registration cannot
// see (declared private) counts as its own.
#define MD_OWN_CALLBACK(bit, name, Signature)                                    \
  if constexpr (requires { &T::name; }) {                                        \
    if constexpr (!std::is_same_v<decltype(&T::name), Signature>) bits |= (bit); \
  } else {                                                                       \
    bits |= (bit);                                                               \
  }
template <class T>
constexpr uint8_t CallbacksOf() {
  using Plain = void (Component::*)();
  using Trigger = void (Component::*)(Collider*);
  uint8_t bits = 0;
  MD_OWN_CALLBACK(Component::kCallsFixedUpdate, FixedUpdate, Plain)
  MD_OWN_CALLBACK(Component::kCallsUpdate, Update, Plain)
  MD_OWN_CALLBACK(Component::kCallsLateUpdate, LateUpdate, Plain)
  MD_OWN_CALLBACK(Component::kCallsTriggerEnter, OnTriggerEnter, Trigger)
  MD_OWN_CALLBACK(Component::kCallsTriggerStay, OnTriggerStay, Trigger)
  MD_OWN_CALLBACK(Component::kCallsTriggerExit, OnTriggerExit, Trigger)
  return bits;
}
#undef MD_OWN_CALLBACK

// Registers a component type under its scene name. Registering the same
// class under the same name again does nothing (a test program registers its
// layers once per test); another class under a taken name, or one class
// under two names, stops the program (std::logic_error).
template <class T>
void RegisterComponentType(const char* name, void (*describe)(TypeBuilder<T>&)) {
  if (const ComponentType* known = ComponentRegistry::Get().Find(name);
      known && known->type == typeid(T))
    return;
  auto t = std::make_unique<ComponentType>();
  t->name = name;
  t->type = typeid(T);
  t->create = [] { return std::unique_ptr<Component>(new T()); };
  t->callbacks = CallbacksOf<T>();
  TypeBuilder<T> b(*t);
  describe(b);
  ComponentRegistry::Get().Add(std::move(t));
}

// Next to a component's class: its scene fields and operations, and the
// function RegisterType_<Name>() that registers them. Nothing registers by
// itself: each library lists its types in one registration function
// (RegisterPhysicsTypes, RegisterGameTypes, ...) that the program calls at
// start, so the libraries link as any others do.
#define MD_REGISTER_NAMED(Type, Name)                              \
  static void md_describe_##Name(::md::TypeBuilder<Type>& t);      \
  void RegisterType_##Name() {                                     \
    ::md::RegisterComponentType<Type>(#Name, &md_describe_##Name); \
  }                                                                \
  static void md_describe_##Name([[maybe_unused]] ::md::TypeBuilder<Type>& t)
// In a registration function's file: the registration of a type listed there.
#define MD_DECLARE_TYPE(Name) void RegisterType_##Name()
#define MD_REGISTER(Type) MD_REGISTER_NAMED(Type, Type)

// A scene binding of a button (or any callback) to a component's operation.
struct Binding {
  Component* target = nullptr;
  std::string op;
  OpArg arg;
  // Calls the operation; a binding whose target is gone does nothing.
  void Call() const;
  bool valid() const { return target != nullptr; }
};
template <>
struct FieldCodec<Binding> {
  // {"target": "/Path", "type": "Spinner", "op": "Reverse", "arg": ...}
  static void Read(const json& j, Binding& out, FieldContext& ctx);
  static void Remap(Binding& b, const RemapMap& m);
};

}  // namespace md
