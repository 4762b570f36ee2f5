#pragma once
// Scenes in and out: loading by name or build index (at once, at the end of
// the frame, or in the background held back until allowed to activate), the
// swap that destroys the old scene's objects and wakes the new one's, and the
// scene of objects kept across loads.
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace md {

class Engine;
class Object;

// A scene loading in the background, held back until allowed to activate.
class AsyncLoad {
 public:
  bool allowSceneActivation = true;
  bool isDone() const { return done_; }
  // 0.9 once loaded and waiting for activation, 1 when done.
  float progress() const { return done_ ? 1.f : (built_ ? 0.9f : 0.f); }
  const std::string& error() const { return error_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneLoader;
  std::string name_;
  int buildIndex_ = -1;
  std::future<SceneDoc> parse_;
  std::unique_ptr<Scene> built_;
  std::string error_;
  bool done_ = false;
};

// The program's scenes by build index, which every loader made afterwards
// starts with (none until the program registers them).
void RegisterBuildScenes(std::vector<std::string> names);

class SceneLoader {
 public:
  explicit SceneLoader(Engine& engine);
  // Destroys what is left (its components see OnDisable and OnDestroy).
  void DestroyAll();

  void SetScenesDir(const std::filesystem::path& dir) { scenesDir_ = dir; }
  const std::filesystem::path& scenesDir() const { return scenesDir_; }
  int BuildIndexOf(const std::string& name) const;

  // Loads and activates at once. Returns false with the message in `error`
  // when the scene is refused; nothing is then created.
  bool LoadNow(const std::string& name, std::string* error = nullptr);
  bool LoadFromJson(const nlohmann::json& doc, const std::string& label,
                    std::string* error = nullptr);
  // Replaces the current scene at the end of this frame.
  void Load(const std::string& name);
  void Load(int buildIndex);
  std::shared_ptr<AsyncLoad> LoadAsync(const std::string& name);
  // At the end of a frame: background loads built once parsed and swapped in
  // once allowed, then a load asked for during the frame.
  void ProcessLoads();

  Scene* active() const { return active_.get(); }
  Scene& persistent() { return persistent_; }
  const Scene& persistent() const { return persistent_; }
  void DontDestroyOnLoad(Object* o);

 private:
  void Swap(std::unique_ptr<Scene> s);
  void Activate(std::unique_ptr<Scene> s);

  Engine& engine_;
  std::filesystem::path scenesDir_ = "scenes";
  std::vector<std::string> buildScenes_;
  std::unique_ptr<Scene> active_;
  Scene persistent_{"DontDestroyOnLoad"};
  std::string pendingLoad_;
  std::vector<std::shared_ptr<AsyncLoad>> asyncLoads_;
};

}  // namespace md
