#pragma once
// Scenes: JSON files under the scenes folder. Loading has two phases: parsing
// and validating the whole document (prefabs expanded, every type, field, path
// and value checked; pure, may run on a worker thread), then building the
// objects on the main thread. A document that fails validation creates
// nothing.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace md {

class Scene {
 public:
  explicit Scene(std::string name, int buildIndex = -1)
      : name_(std::move(name)), buildIndex_(buildIndex) {}
  ~Scene();
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }
  // "/Root/Child/..." or "Root/Child".
  Object* Find(const std::string& path) const;
  Object* AddRoot(std::unique_ptr<Object> o);
  std::unique_ptr<Object> TakeRoot(Object* o);
  // Live: its roots take part in the active hierarchy.
  bool live() const { return live_; }
  void SetLive(bool l) { live_ = l; }
  // Scene-level sections (physics, render settings) applied at activation.
  nlohmann::json sections;

 private:
  std::string name_;
  int buildIndex_;
  bool live_ = false;
  std::vector<std::unique_ptr<Object>> roots_;
};

// A validated scene document ready to build.
struct SceneDoc {
  std::string name;
  std::string file;
  nlohmann::json doc;  // prefabs expanded
};

// Top-level sections other modules own ("physics", "render", ...): each
// validates its JSON (throwing SceneError) and applies it when the scene
// becomes active.
struct SceneSection {
  std::function<void(const nlohmann::json&, const std::string& file)> validate;
  std::function<void(const nlohmann::json&)> apply;
};
void RegisterSceneSection(const std::string& key, SceneSection s);
const SceneSection* FindSceneSection(const std::string& key);

// Declares the section `key`, whose JSON is an object: anything else is
// refused as "<file>: <key>: expected an object" before `validate` runs.
// `apply` may be empty.
using SectionValidate = std::function<void(const nlohmann::json&, const std::string& file)>;
using SectionApply = std::function<void(const nlohmann::json&)>;
void DeclareSceneSection(const std::string& key, SectionValidate validate, SectionApply apply = {});

// The definition `name` in the document's section `key` ("meshes", ...);
// nullptr when the document has no such section or entry.
const nlohmann::json* FindSectionDef(const nlohmann::json& doc, const std::string& key,
                                     const std::string& name);

// One entry of a section of named definitions ("meshes": {"cup": {...}}).
struct SectionEntry {
  const std::string& key;
  const std::string& name;
  const nlohmann::json& def;
  const std::string& file;
  // Throws SceneError "<file>: <key>.<name>: <what>".
  [[noreturn]] void Fail(const std::string& what) const;
};
// Declares a section of named definitions: a section that is not an object
// is refused as "<file>: <key>: expected an object of named <key>";
// `validateEntry` checks each entry (throwing through SectionEntry::Fail)
// and `applyEntry` (may be empty) takes each, in order, at activation.
void DeclareNamedSection(
    const std::string& key, std::function<void(const SectionEntry&)> validateEntry,
    std::function<void(const std::string& name, const nlohmann::json& def)> applyEntry = {});

// What one scene may hold: objects nested at most kMaxSceneDepth levels, at
// most kMaxSceneObjects objects once prefabs are expanded, and positions
// within kMaxScenePosition of the origin on each axis (the physics world's
// range: its grid works in 32-bit cell indices).
inline constexpr int kMaxSceneDepth = 24;
inline constexpr size_t kMaxSceneObjects = 20000;
inline constexpr double kMaxScenePosition = 1e5;
inline constexpr double kMaxSceneScale = 1e4;

// What a background load may know of the running program, taken on the main
// thread before its worker starts and only read afterwards: the names of the
// assets code has made (by kind: "materials", ...) and a default instance of
// every component type for the type tests of references. The main thread
// goes on changing its libraries; the worker sees the document and this.
struct SceneSnapshot {
  std::map<std::string, std::set<std::string>> names;
  std::unordered_map<const ComponentType*, const Component*> prototypes;

  static std::shared_ptr<const SceneSnapshot> Take();
  bool Has(const std::string& kind, const std::string& name) const;
  const Component* Prototype(const ComponentType* type) const;
};
// A library of assets made by code adds its names to every snapshot.
void RegisterSnapshotNames(const std::string& kind,
                           std::function<std::vector<std::string>()> names);

// Reads and validates `file`; prefab paths are relative to `scenesRoot`.
// Throws SceneError naming the file, object path and field. With a snapshot,
// validation reads nothing of the program but it (safe on a worker thread).
SceneDoc ParseSceneFile(const std::filesystem::path& file, const std::filesystem::path& scenesRoot,
                        const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot = nullptr);
// Same for the text of a scene file; `fileLabel` names it in messages.
SceneDoc ParseSceneText(const std::string& text, const std::string& fileLabel,
                        const std::filesystem::path& scenesRoot, const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot = nullptr);
// Same for a document already in memory (tests).
SceneDoc ParseSceneJson(const nlohmann::json& doc, const std::string& fileLabel,
                        const std::filesystem::path& scenesRoot, const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot = nullptr);
SceneDoc ParseSceneJson(nlohmann::json&& doc, const std::string& fileLabel,
                        const std::filesystem::path& scenesRoot, const std::string& sceneName,
                        std::shared_ptr<const SceneSnapshot> snapshot = nullptr);
// Creates every object and component, all inactive in the hierarchy: the
// lifecycle runs when the engine activates the scene.
std::unique_ptr<Scene> BuildScene(const SceneDoc& doc, int buildIndex);

// Builds one object subtree from an object JSON (already validated in doc).
}  // namespace md
