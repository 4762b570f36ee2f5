/*
 * Turns scene JSON into a checked document, and a checked document into a tree of objects. Parsing
 * first checks the sections, then expands prefabs in place, indexes the resulting objects by path,
 * and validates fields and references against that index; a failed check throws SceneError before
 * an object of the scene exists. BuildScene then creates the whole tree and fills in component
 * fields in a second pass, so a reference may point to an object that comes later. It repeats few
 * of the checks, so it needs a document that has been through parsing. During a parse, a
 * thread-local pointer carries the optional snapshot to the field contexts, which then look names
 * up there instead of in the live registries.
 */
#include "engine/core/scene.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/file_read.h"
#include "engine/core/json_read.h"

namespace md {

using nlohmann::json;

Scene::~Scene() {
  // Clearing here destroys the objects while the scene's other members still exist, whatever order
  // those are declared in.
  roots_.clear();
}

// The leading slash is optional. The first segment picks a root and the rest goes to that root's
// own Find: "/A/B" looks for "B" under root "A". Root names may repeat, so when one "A" has no "B"
// the search goes on to the next "A" instead of giving up.
Object* Scene::Find(const std::string& path) const {
  std::string p = path;
  if (!p.empty() && p[0] == '/') p.erase(0, 1);
  const auto slash = p.find('/');
  const std::string head = p.substr(0, slash);
  for (auto& r : roots_) {
    if (r->name != head) continue;
    if (slash == std::string::npos) return r.get();
    if (Object* o = r->Find(p.substr(slash + 1))) return o;
  }
  return nullptr;
}

// Takes ownership; `o` must not be null. The object is already in roots_ when SetSceneRecursive
// runs, so code reached from there can find it among the roots.
Object* Scene::AddRoot(std::unique_ptr<Object> o) {
  Object* raw = o.get();
  raw->parent_ = nullptr;
  raw->transform().Touch();
  roots_.push_back(std::move(o));
  raw->SetSceneRecursive(this);
  return raw;
}

// Hands ownership back to the caller. Only roots are searched, so a nested object gives null and
// stays where it is. The object's scene is not changed here.
std::unique_ptr<Object> Scene::TakeRoot(Object* o) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == o; });
  if (it == roots_.end()) return nullptr;
  std::unique_ptr<Object> owned = std::move(*it);
  roots_.erase(it);
  return owned;
}

namespace {

// A static inside a function is built on first use, so sections can be registered from static
// initialisers in other source files, whatever order those run in.
std::map<std::string, SceneSection>& Sections() {
  static std::map<std::string, SceneSection> s;
  return s;
}

std::map<std::string, std::function<std::vector<std::string>()>>& SnapshotSources() {
  static std::map<std::string, std::function<std::vector<std::string>()>> s;
  return s;
}

// The snapshot the document on this thread is validated against, if any.
thread_local const SceneSnapshot* t_snapshot = nullptr;
// Sets the thread's snapshot and puts the former one back on destruction. That also happens when
// validation throws, and it lets one parse run inside another.
struct SnapshotScope {
  const SceneSnapshot* old;
  explicit SnapshotScope(const SceneSnapshot* s) : old(t_snapshot) { t_snapshot = s; }
  ~SnapshotScope() { t_snapshot = old; }
};

// IndexObject refuses an object with a key that is not listed here, so a new object key has to be
// added to this list as well as to the code that reads it.
const char* kObjectKeys[] = {"name",      "tag",        "layer",    "active",
                             "transform", "components", "children", "prefab"};

// An empty path drops the path part, giving "file: what". Callers rely on this not returning: they
// read the value they just checked without a return of their own.
[[noreturn]] void FailAt(const std::string& file, const std::string& path,
                         const std::string& what) {
  throw SceneError(file + ": " + (path.empty() ? std::string() : path + ": ") + what);
}

// "/A/B" absolute, "./X" or "X" below `holder`, "../X" beside it, "." itself.
std::string NormalisePath(const std::string& holder, const std::string& ref) {
  std::vector<std::string> parts;
  auto split = [](const std::string& s, std::vector<std::string>& out) {
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, '/')) {
      if (item.empty() || item == ".") continue;
      // Going above the top stays at the top: "../../B" held by "/A" gives "/B".
      if (item == "..") {
        if (!out.empty()) out.pop_back();
        continue;
      }
      out.push_back(item);
    }
  };
  // A relative reference starts from the holder's own parts, so "../X" held by "/A/B" goes A, B,
  // then back to A, and ends as "/A/X". An empty reference names the holder itself.
  if (ref.empty() || ref[0] != '/') split(holder, parts);
  split(ref, parts);
  std::string r;
  for (auto& p : parts) r += "/" + p;
  return r.empty() ? "/" : r;
}

// An index of the document being validated: each object's path, with its
// entry in the document and its component type names, so references can be
// checked before anything is built.
struct IndexedObject {
  const json* obj = nullptr;
  std::vector<std::string> types;
};
using DocumentIndex = std::map<std::string, IndexedObject>;

// Resolves references against the index, as no objects exist yet. It takes the thread's snapshot
// when constructed, so it must be created while ParseSceneJson's SnapshotScope is alive.
class ValidateContext final : public FieldContext {
 public:
  ValidateContext(const DocumentIndex& index, const json& doc) : index_(index), doc_(doc) {
    validating_ = true;
    snapshot = t_snapshot;
  }
  // Null is the result on success here: the path exists, but there is no object to return. A
  // missing path fails instead of returning.
  Object* ResolveObject(const std::string& ref) override {
    const std::string p = NormalisePath(objectPath, ref);
    if (!index_.count(p)) Fail("no object at '" + ref + "'");
    return nullptr;
  }
  Component* ResolveComponent(const std::string& ref, bool (*isA)(const Component*),
                              const std::type_info& type) override {
    const std::string p = NormalisePath(objectPath, ref);
    auto it = index_.find(p);
    if (it == index_.end()) Fail("no object at '" + ref + "'");
    // The test asks each type's prototype rather than comparing names, so a reference to a base
    // class accepts a component derived from it. With a snapshot the prototype comes from there,
    // and a type the snapshot lacks is passed over.
    for (auto& t : it->second.types) {
      const ComponentType* ct = ComponentRegistry::Get().Find(t);
      const Component* proto = !ct ? nullptr : snapshot ? snapshot->Prototype(ct) : ct->prototype();
      if (proto && isA(proto)) return nullptr;
    }
    // This lookup only serves the message; a wanted C++ type that is not registered, such as an
    // abstract base, is described as "matching".
    const ComponentType* want = ComponentRegistry::Get().Find(std::type_index(type));
    Fail("object '" + ref + "' has no " + (want ? want->name : std::string("matching")) +
         " component");
  }
  const json& document() const override { return doc_; }

 private:
  const DocumentIndex& index_;
  const json& doc_;
};

// The build-time counterpart of ValidateContext: it normalises paths the same way but returns real
// objects from the index that CreateObject fills.
class AssignContext final : public FieldContext {
 public:
  AssignContext(const std::map<std::string, Object*>& index, const json& doc)
      : index_(index), doc_(doc) {}
  Object* ResolveObject(const std::string& ref) override {
    auto it = index_.find(NormalisePath(objectPath, ref));
    if (it == index_.end()) Fail("no object at '" + ref + "'");
    return it->second;
  }
  Component* ResolveComponent(const std::string& ref, bool (*isA)(const Component*),
                              const std::type_info&) override {
    Object* o = ResolveObject(ref);
    // With several matching components on the object, the first in its list is taken.
    for (auto& c : o->components()) {
      if (isA(c.get())) return c.get();
    }
    Fail("object '" + ref + "' has no matching component");
  }
  const json& document() const override { return doc_; }

 private:
  const std::map<std::string, Object*>& index_;
  const json& doc_;
};

// Rethrows a parser error as a SceneError carrying the label, so loading code has one exception
// type to catch for bad text and bad content alike.
json ParseJsonText(const std::string& text, const std::string& label) {
  try {
    return ParseJsonLimited(text);
  } catch (const JsonError& e) {
    throw SceneError(e.Describe(label));
  }
}

json ReadJsonFile(const std::filesystem::path& file, const std::string& label) {
  const FileRead read = ReadFileLimited(file, kSceneFileLimit);
  if (!read.ok()) throw SceneError(label + ": " + read.why);
  return ParseJsonText(read.text, label);
}

// The name an object's path uses; a name of the wrong kind is refused here,
// before anything reads it as a text.
std::string ObjectName(const json& obj, const std::string& file, const std::string& parentPath) {
  // A placeholder for the error path only; ExpandPrefabs refuses the entry right after.
  if (!obj.is_object()) return "?";
  auto it = obj.find("name");
  if (it == obj.end()) {
    // An instance without a name takes its prefab's; the path shows which.
    auto prefab = obj.find("prefab");
    // The prefab file is not open yet, so its stem stands in for the name: "props/ball.json" shows
    // as "ball". Once the prefab is expanded, IndexObject uses the real name.
    if (prefab != obj.end() && prefab->is_string())
      return std::filesystem::path(prefab->get<std::string>()).stem().string();
    return "Object";
  }
  if (!it->is_string()) FailAt(file, parentPath + "/?", "name: expected a text");
  return it->get<std::string>();
}

// Compares whole path parts, without touching the disk: "../x.json" is refused, while a file named
// "a..b.json" passes.
void CheckPrefabPath(const std::string& file, const std::string& path, const std::string& prefab) {
  std::filesystem::path p(prefab);
  if (p.is_absolute()) FailAt(file, path, "prefab path must be relative to the scenes folder");
  for (auto& part : p) {
    if (part == "..") FailAt(file, path, "prefab path must stay inside the scenes folder");
  }
}

// Limits of what one scene may build: nesting beyond these is a broken or
// hostile file, and prefabs that include each other would otherwise fan out
// into millions of objects.
constexpr int kMaxPrefabDepth = 16;

// One instance is shared by the whole expansion of a scene, so the object count runs across the
// roots and the prefabs they pull in, rather than starting anew in each file.
struct ExpandState {
  std::string sceneFile;  // the scene being loaded: the caps are the scene's
  size_t objects = 0;
};

// The prefab's list `key` (made empty when it has none) that an instance's
// list `extra` joins; either not an array is refused in its own file.
json& JoinedList(json& base, const json& extra, const std::string& key, const std::string& file,
                 const std::string& prefab, const std::string& path) {
  if (!extra.is_array()) FailAt(file, path, key + ": expected an array");
  if (!base.contains(key)) base[key] = json::array();
  json& own = base[key];
  if (!own.is_array()) FailAt(prefab, path, key + ": expected an array");
  return own;
}

// Replaces "prefab" references by the prefab's object with the instance's
// values laid over it: name, tag, layer, active and transform replace; a
// component whose type the prefab has merges its fields into the first of that
// type, others are added; children are appended.
void ExpandPrefabs(json& obj, const std::string& file, const std::filesystem::path& root,
                   const std::string& path, int prefabDepth, int objectDepth, ExpandState& state) {
  if (!obj.is_object()) FailAt(file, path, "an object must be a JSON object");
  // The scene file is depth 0 and each prefab file adds one, so the sixteenth nested prefab passes
  // and the seventeenth fails. This is what ends a prefab that names itself.
  if (prefabDepth > kMaxPrefabDepth)
    FailAt(file, path, "prefabs nest too deep (a prefab that includes itself?)");
  if (objectDepth > kMaxSceneDepth)
    FailAt(state.sceneFile, path,
           "objects nest deeper than " + std::to_string(kMaxSceneDepth) + " levels");
  // Expands entries from index `from` on. Children written in the same file keep the prefab depth
  // and only go one object level deeper.
  auto expandChildren = [&](json& children, size_t from) {
    if (!children.is_array()) FailAt(file, path, "children: expected an array");
    for (size_t i = from; i < children.size(); ++i) {
      json& ch = children[i];
      ExpandPrefabs(ch, file, root, path + "/" + ObjectName(ch, file, path), prefabDepth,
                    objectDepth + 1, state);
    }
  };
  if (!obj.contains("prefab")) {
    // Counted only for objects without a prefab reference, so an instance and the prefab root it
    // turns into count once. Counting before descending stops a fan-out while it is still growing,
    // not after it has filled memory.
    if (++state.objects > kMaxSceneObjects)
      FailAt(state.sceneFile, path,
             "the scene builds more than " + std::to_string(kMaxSceneObjects) + " objects");
    if (obj.contains("children")) expandChildren(obj["children"], 0);
    return;
  }
  if (!obj["prefab"].is_string()) FailAt(file, path, "prefab: expected a path");
  const std::string prefab = obj["prefab"].get<std::string>();
  CheckPrefabPath(file, path, prefab);
  // The file is read again for each instance, so `base` is a private copy that can be overwritten
  // below.
  json base = ReadJsonFile(root / prefab, prefab);
  // The prefab is expanded before the overlay, with its own file name for error messages. Object
  // depth and path stay the same because its root becomes this very object. Afterwards `base` is
  // known to be an object and holds no "prefab" key.
  ExpandPrefabs(base, prefab, root, path, prefabDepth + 1, objectDepth, state);
  // Each key is replaced whole. An instance whose transform gives only a position therefore loses
  // the prefab's rotation and scale, which fall back to the defaults.
  for (const char* k : {"name", "tag", "layer", "active", "transform"}) {
    if (obj.contains(k)) base[k] = std::move(obj[k]);
  }
  if (obj.contains("components")) {
    json& extra = obj["components"];
    json& own = JoinedList(base, extra, "components", file, prefab, path);
    for (auto& c : extra) {
      bool merged = false;
      auto type = c.is_object() ? c.find("type") : c.end();
      if (c.is_object() && type != c.end() && type->is_string()) {
        for (auto& bc : own) {
          if (!bc.is_object()) continue;
          auto bt = bc.find("type");
          if (bt != bc.end() && *bt == *type) {
            // Fields the instance leaves out keep the prefab's values: {"a": 1, "b": 2} overlaid
            // with {"b": 3} gives a = 1, b = 3.
            for (auto& [k, v] : c.items()) bc[k] = std::move(v);
            merged = true;
            break;
          }
        }
      }
      // An entry without a usable type also lands here, and IndexObject reports it later with the
      // object's path.
      if (!merged) own.push_back(std::move(c));
    }
  }
  if (obj.contains("children")) {
    json& extra = obj["children"];
    json& own = JoinedList(base, extra, "children", file, prefab, path);
    const size_t from = own.size();
    for (auto& ch : extra) own.push_back(std::move(ch));
    // The prefab's own children are expanded already; only the instance's
    // additions are new.
    expandChildren(own, from);
  }
  // Must come last: `extra` in the blocks above refers to lists inside `obj`, which this replaces.
  obj = std::move(base);
}

// Records an object before its children and checks the structure on the way. Later steps look up
// component types without testing for null because unknown ones are refused here. Runs after
// ExpandPrefabs, which has already made sure that objects are objects and children are arrays.
void IndexObject(const json& obj, const std::string& parentPath, const std::string& file,
                 DocumentIndex& index) {
  for (auto& [k, v] : obj.items()) {
    if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), k) == std::end(kObjectKeys))
      FailAt(file, parentPath, "unknown object key '" + k + "'");
  }
  const std::string name = ObjectName(obj, file, parentPath);
  // The slash separates path segments, so an object named "a/b" would look like a child "b" of
  // "a".
  if (name.find('/') != std::string::npos)
    FailAt(file, parentPath, "name '" + name + "' contains '/'");
  const std::string path = parentPath + "/" + name;
  IndexedObject node;
  node.obj = &obj;
  if (obj.contains("components")) {
    if (!obj["components"].is_array()) FailAt(file, path, "components: expected an array");
    for (auto& c : obj["components"]) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        FailAt(file, path, "a component needs a \"type\"");
      const std::string t = c["type"].get<std::string>();
      if (!ComponentRegistry::Get().Find(t))
        FailAt(file, path, "unknown component type '" + t + "'");
      node.types.push_back(t);
    }
  }
  // emplace keeps the first entry when siblings share a name. CreateObject fills its index in the
  // same order by the same rule, so a reference checked here resolves to the same object at build
  // time.
  index.emplace(path, std::move(node));
  if (obj.contains("children")) {
    for (auto& ch : obj["children"]) IndexObject(ch, path, file, index);
  }
}

void ValidateTransform(const json& t, const std::string& file, const std::string& path) {
  if (!t.is_object()) FailAt(file, path, "transform: expected an object");
  for (auto it = t.begin(); it != t.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    if (k != "position" && k != "rotation" && k != "scale")
      FailAt(file, path, "transform: unknown key '" + k + "'");
    // Scale alone may be a single number, which then applies to the three axes.
    const bool uniform = k == "scale" && v.is_number();
    bool ok = uniform || (v.is_array() && v.size() == 3);
    if (ok && !uniform) {
      for (auto& e : v) ok = ok && e.is_number();
    }
    if (!ok) FailAt(file, path, "transform." + k + ": expected three numbers");
    const double limit = k == "position" ? kMaxScenePosition : k == "scale" ? kMaxSceneScale : 1e6;
    auto check = [&](const json& e) {
      const double d = e.get<double>();
      // Written as a negated "within the limit" so that a NaN, for which comparisons are false, is
      // refused too.
      if (!(std::abs(d) <= limit))
        FailAt(file, path,
               "transform." + k + ": " + e.dump() + " is outside -" + json(limit).dump() + ".." +
                   json(limit).dump());
    };
    if (uniform) {
      check(v);
    } else {
      for (auto& e : v) check(e);
    }
  }
}

// Scene sections read their numbers as floats and ints: a number beyond
// both has no value there. Returns the path to the first such number.
bool FindNumberBeyondRange(const json& root, const std::string& rootPath, std::string& where,
                           std::string& shown) {
  // An explicit stack keeps deep nesting off the call stack. The last value pushed is looked at
  // first, so of two bad numbers in one array the one with the higher index is reported.
  std::vector<std::pair<const json*, std::string>> todo{{&root, rootPath}};
  while (!todo.empty()) {
    // A copy, not a reference: pop_back destroys the entry it came from.
    auto [cur, path] = todo.back();
    todo.pop_back();
    if (cur->is_number()) {
      // How the number is written decides the range: 3000000000 is refused as too big for 32 bits,
      // while 3000000000.0 is held to the range of a float.
      const bool ok = cur->is_number_float() ? NumberFits<float>(*cur) : IntegerFits<int32_t>(*cur);
      if (!ok) {
        where = path;
        shown = cur->dump();
        return true;
      }
    } else if (cur->is_object()) {
      for (auto it = cur->begin(); it != cur->end(); ++it)
        todo.emplace_back(&it.value(), path + "." + it.key());
    } else if (cur->is_array()) {
      for (size_t i = 0; i < cur->size(); ++i)
        todo.emplace_back(&(*cur)[i], path + "[" + std::to_string(i) + "]");
    }
  }
  return false;
}

// A component type that calls a manager through its instance needs one in
// the scene: a scene without it would fail on its first frame.
void CheckRequiredTypes(const DocumentIndex& index, const std::string& file) {
  // The types are gathered in a pass of their own, as the needed component may sit on an object
  // anywhere in the scene. Needs are matched by exact type name, so a derived type does not meet a
  // need for its base.
  std::set<std::string> present;
  for (auto& [path, node] : index) present.insert(node.types.begin(), node.types.end());
  for (auto& [path, node] : index) {
    for (auto& t : node.types) {
      const ComponentType* ct = ComponentRegistry::Get().Find(t);
      for (auto& need : ct->needs) {
        if (!present.count(need))
          FailAt(file, path, t + " needs a " + need + " in the scene, and there is none");
      }
    }
  }
}

// Runs once the index is complete, so a reference to an object further down the document is found.
// It relies on IndexObject's checks, and its default name must match the one used there and in
// CreateObject, or the paths would not agree.
void ValidateObject(const json& obj, const std::string& parentPath, const std::string& file,
                    const DocumentIndex& index, const json& doc) {
  const std::string path = parentPath + "/" + obj.value("name", std::string("Object"));
  if (obj.contains("tag") && !obj["tag"].is_string()) FailAt(file, path, "tag: expected a text");
  if (obj.contains("layer")) {
    const json& layer = obj["layer"];
    // The range of int is tested before get<int>, so a huge number cannot wrap round into 0 to 31.
    if (!layer.is_number_integer() || !IntegerFits<int>(layer) || layer.get<int>() < 0 ||
        layer.get<int>() > 31)
      FailAt(file, path, "layer: expected an integer from 0 to 31");
  }
  if (obj.contains("active") && !obj["active"].is_boolean())
    FailAt(file, path, "active: expected true or false");
  if (obj.contains("transform")) ValidateTransform(obj["transform"], file, path);
  ValidateContext ctx(index, doc);
  ctx.file = file;
  ctx.objectPath = path;
  if (obj.contains("components")) {
    for (auto& c : obj["components"]) {
      const ComponentType* t = ComponentRegistry::Get().Find(c["type"].get<std::string>());
      ctx.typeName = t->name;
      for (auto& [k, v] : c.items()) {
        if (k == "type") continue;
        ctx.fieldName = k;
        // "enabled" belongs to components in general and is not looked up among the type's
        // declared fields; CreateObject applies it.
        if (k == "enabled") {
          if (!v.is_boolean()) ctx.Fail("expected true or false");
          continue;
        }
        const FieldInfo* f = t->field(k);
        if (!f) ctx.Fail("unknown field");
        // The same reader that BuildScene uses, called without a component: it checks the value
        // and its references but has nothing to write to. A field reader must therefore accept a
        // null component.
        f->read(nullptr, v, ctx);
        f->CheckLimits(v, ctx);
      }
      ctx.fieldName.clear();
    }
  }
  if (obj.contains("children")) {
    for (auto& ch : obj["children"]) ValidateObject(ch, path, file, index, doc);
  }
}

// Needs an array of three numbers, which ValidateTransform has made sure of.
glm::vec3 Vec3(const json& j) {
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

}  // namespace

class SceneBuilder {
 public:
  // Builds an object with its components and children but does not read their fields. Each
  // component goes into `fields` with a pointer to its JSON, so the document must stay alive and
  // unchanged until those have been read.
  static std::unique_ptr<Object> CreateObject(
      const json& obj, const std::string& parentPath, std::map<std::string, Object*>& index,
      std::vector<std::pair<Component*, const json*>>& fields) {
    auto o = std::make_unique<Object>(obj.value("name", std::string("Object")));
    const std::string path = parentPath + "/" + o->name;
    index.emplace(path, o.get());
    o->tag = obj.value("tag", std::string("Untagged"));
    o->layer = obj.value("layer", 0);
    if (!obj.value("active", true)) o->SetActive(false);
    if (obj.contains("transform")) {
      const json& t = obj["transform"];
      if (t.contains("position")) o->transform().SetLocalPosition(Vec3(t["position"]));
      if (t.contains("rotation")) o->transform().SetLocalEulerAngles(Vec3(t["rotation"]));
      if (t.contains("scale")) {
        o->transform().SetLocalScale(t["scale"].is_number() ? glm::vec3(t["scale"].get<float>())
                                                            : Vec3(t["scale"]));
      }
    }
    if (obj.contains("components")) {
      for (auto& c : obj["components"]) {
        const ComponentType* t = ComponentRegistry::Get().Find(c["type"].get<std::string>());
        std::unique_ptr<Component> comp = t->create();
        // Set before attaching, so AttachComponent already sees the component in its final enabled
        // state.
        if (c.contains("enabled")) comp->SetEnabled(c["enabled"].get<bool>());
        Component* raw = o->AttachComponent(std::move(comp));
        fields.emplace_back(raw, &c);
      }
    }
    if (obj.contains("children")) {
      for (auto& ch : obj["children"]) {
        // Attached directly: no scene yet, nothing is live.
        o->children_.push_back(CreateObject(ch, path, index, fields));
        o->children_.back()->parent_ = o.get();
      }
    }
    return o;
  }
};

// A second registration under a key replaces the first. Sections must be registered before a scene
// that uses them is parsed, as an unknown section is an error.
void RegisterSceneSection(const std::string& key, SceneSection s) {
  Sections()[key] = std::move(s);
}

// Tests for an object before calling `validate`, which can count on that. An empty `validate`
// accepts any object. The key is captured by value because the closure outlives this call.
void DeclareSceneSection(const std::string& key, SectionValidate validate, SectionApply apply) {
  SceneSection s;
  s.validate = [key, validate = std::move(validate)](const json& j, const std::string& file) {
    if (!j.is_object()) throw SceneError(file + ": " + key + ": expected an object");
    if (validate) validate(j, file);
  };
  s.apply = std::move(apply);
  RegisterSceneSection(key, std::move(s));
}

// Returns null for a missing section, a section of the wrong kind and a missing entry alike. The
// pointer leads into `doc` and lasts only as long as that is alive and unchanged.
const json* FindSectionDef(const json& doc, const std::string& key, const std::string& name) {
  if (!doc.is_object()) return nullptr;
  auto s = doc.find(key);
  if (s == doc.end() || !s->is_object()) return nullptr;
  auto e = s->find(name);
  return e == s->end() ? nullptr : &*e;
}

void SectionEntry::Fail(const std::string& what) const {
  throw SceneError(file + ": " + key + "." + name + ": " + what);
}

// Like DeclareSceneSection, but the callbacks run once for each named entry. An empty
// validateEntry accepts any entry.
void DeclareNamedSection(const std::string& key,
                         std::function<void(const SectionEntry&)> validateEntry,
                         std::function<void(const std::string&, const json&)> applyEntry) {
  SceneSection s;
  s.validate = [key, check = std::move(validateEntry)](const json& j, const std::string& file) {
    if (!j.is_object())
      throw SceneError(file + ": " + key + ": expected an object of named " + key);
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (check) check(SectionEntry{key, it.key(), it.value(), file});
    }
  };
  // Without a callback s.apply stays empty, rather than becoming a wrapper that would call an
  // empty function.
  if (applyEntry) {
    s.apply = [take = std::move(applyEntry)](const json& j) {
      for (auto it = j.begin(); it != j.end(); ++it) take(it.key(), it.value());
    };
  }
  RegisterSceneSection(key, std::move(s));
}

// Stores the function, not its result: the names are asked for when a snapshot is taken, so names
// added in between are included.
void RegisterSnapshotNames(const std::string& kind,
                           std::function<std::vector<std::string>()> names) {
  SnapshotSources()[kind] = std::move(names);
}

// Copies the names of each registered kind as they are now; later additions are unknown to this
// snapshot. Prototypes are kept as pointers, not copies.
std::shared_ptr<const SceneSnapshot> SceneSnapshot::Take() {
  auto s = std::make_shared<SceneSnapshot>();
  for (auto& [kind, names] : SnapshotSources()) {
    auto& set = s->names[kind];
    for (auto& n : names()) set.insert(n);
  }
  for (const std::string& name : ComponentRegistry::Get().Names()) {
    const ComponentType* t = ComponentRegistry::Get().Find(name);
    if (t) s->prototypes[t] = t->prototype();
  }
  return s;
}

bool SceneSnapshot::Has(const std::string& kind, const std::string& name) const {
  auto it = names.find(kind);
  return it != names.end() && it->second.count(name) > 0;
}

const Component* SceneSnapshot::Prototype(const ComponentType* type) const {
  auto it = prototypes.find(type);
  return it == prototypes.end() ? nullptr : it->second;
}

// With a snapshot its answer is final and `live` is not called, so validation does not read the
// live registry.
bool FieldContext::KnownAsset(const std::string& kind, const std::string& name,
                              const std::function<bool()>& live) const {
  return snapshot ? snapshot->Has(kind, name) : live();
}

// False means the value is null, so no asset was named, and `name` is left as it was. Any other
// value that is not a text fails.
bool FieldContext::AssetName(const json& j, const char* kind, std::string& name) const {
  if (j.is_null()) return false;
  if (!j.is_string()) Fail(std::string("expected a ") + kind + " name");
  name = j.get<std::string>();
  return true;
}

// The pointer stays valid when other sections are registered, since std::map does not move its
// entries; registering the same key again changes what it points to.
const SceneSection* FindSceneSection(const std::string& key) {
  auto it = Sections().find(key);
  return it == Sections().end() ? nullptr : &it->second;
}

SceneDoc ParseSceneFile(const std::filesystem::path& file, const std::filesystem::path& scenesRoot,
                        const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot) {
  const std::string label = file.string();
  return ParseSceneJson(ReadJsonFile(file, label), label, scenesRoot, sceneName,
                        std::move(snapshot));
}

// `file` only labels error messages and is not opened. Prefabs are still read from disk, below
// `root`.
SceneDoc ParseSceneText(const std::string& text, const std::string& file,
                        const std::filesystem::path& root, const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot) {
  return ParseSceneJson(ParseJsonText(text, file), file, root, sceneName, std::move(snapshot));
}

SceneDoc ParseSceneJson(const json& input, const std::string& file,
                        const std::filesystem::path& root, const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot) {
  // Checked before the copy: copying a deep document is what would crash.
  if (JsonDeeperThan(input))
    throw SceneError(file + ": nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  // The explicit copy is a temporary and so picks the json&& overload; passing `input` itself
  // would call this function again without end.
  return ParseSceneJson(json(input), file, root, sceneName, std::move(snapshot));
}

SceneDoc ParseSceneJson(json&& input, const std::string& file, const std::filesystem::path& root,
                        const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot) {
  // Holds a plain pointer; the shared_ptr parameter keeps the snapshot alive for the whole call.
  const SnapshotScope scope(snapshot.get());
  if (!input.is_object()) throw SceneError(file + ": a scene must be a JSON object");
  if (JsonDeeperThan(input))
    throw SceneError(file + ": nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  json doc = std::move(input);
  try {
    for (auto& [k, v] : doc.items()) {
      if (k == "objects") continue;
      const SceneSection* s = FindSceneSection(k);
      if (!s) throw SceneError(file + ": unknown section '" + k + "'");
      std::string where, shown;
      if (FindNumberBeyondRange(v, k, where, shown))
        throw SceneError(file + ": " + where + ": number " + shown + " is out of range");
      if (s->validate) s->validate(v, file);
    }
    // A scene without objects gets an empty list, because BuildScene reads this key from a const
    // document, where it has to exist.
    if (!doc.contains("objects")) doc["objects"] = json::array();
    if (!doc["objects"].is_array()) throw SceneError(file + ": objects: expected an array");
    ExpandState state;
    state.sceneFile = file;
    for (auto& o : doc["objects"])
      ExpandPrefabs(o, file, root, "/" + ObjectName(o, file, ""), 0, 1, state);
    // Built only after the last expansion, since expanding replaces objects and the index keeps
    // pointers into the document.
    DocumentIndex index;
    for (auto& o : doc["objects"]) IndexObject(o, "", file, index);
    for (auto& o : doc["objects"]) ValidateObject(o, "", file, index, doc);
    CheckRequiredTypes(index, file);
  } catch (const json::exception& e) {
    // A check above missed a malformed value; it still names the file.
    throw SceneError(file + ": malformed scene data (" + e.what() + ")");
  }
  return SceneDoc{sceneName, file, std::move(doc)};
}

// Works in two passes: the first creates the objects and adds them to the scene, the second reads
// the component fields, when the index holds every path that a reference can name.
std::unique_ptr<Scene> BuildScene(const SceneDoc& d, int buildIndex) {
  auto scene = std::make_unique<Scene>(d.name, buildIndex);
  std::map<std::string, Object*> index;
  std::vector<std::pair<Component*, const json*>> fields;
  for (auto& o : d.doc["objects"]) scene->AddRoot(SceneBuilder::CreateObject(o, "", index, fields));
  AssignContext ctx(index, d.doc);
  ctx.file = d.file;
  for (auto& [comp, cj] : fields) {
    ctx.objectPath = comp->gameObject()->path();
    ctx.typeName = comp->type() ? comp->type()->name : "?";
    for (auto& [k, v] : cj->items()) {
      if (k == "type" || k == "enabled") continue;
      ctx.fieldName = k;
      // The field lookup is not tested for null: ValidateObject has refused fields the type does
      // not have.
      comp->type()->field(k)->read(comp, v, ctx);
    }
  }
  // Sections are copied, so the scene does not depend on the document afterwards. Their apply
  // callbacks are not run here.
  for (auto& [k, v] : d.doc.items()) {
    if (k != "objects") scene->sections[k] = v;
  }
  return scene;
}

}  // namespace md
