#include "engine/core/scene_loader.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "engine/core/engine.h"

namespace md {

namespace {
// Background scene parses run on a thread; a browser build without threads
// parses on the main thread when the load is first polled.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr std::launch kParseLaunch = std::launch::deferred;
#else
constexpr std::launch kParseLaunch = std::launch::async;
#endif

std::vector<std::string>& BuildScenes() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void RegisterBuildScenes(std::vector<std::string> names) {
  BuildScenes() = std::move(names);
}

SceneLoader::SceneLoader(Engine& engine) : engine_(engine), buildScenes_(BuildScenes()) {
  persistent_.SetLive(true);
}

void SceneLoader::DestroyAll() {
  if (active_) {
    while (!active_->roots().empty()) engine_.DestroyNow(active_->roots().back().get());
    active_.reset();
  }
  while (!persistent_.roots().empty()) engine_.DestroyNow(persistent_.roots().back().get());
}

int SceneLoader::BuildIndexOf(const std::string& name) const {
  for (size_t i = 0; i < buildScenes_.size(); ++i) {
    if (buildScenes_[i] == name) return int(i);
  }
  return -1;
}

bool SceneLoader::LoadNow(const std::string& name, std::string* error) {
  try {
    SceneDoc doc = ParseSceneFile(scenesDir_ / (name + ".json"), scenesDir_, name);
    Swap(BuildScene(doc, BuildIndexOf(name)));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    spdlog::error("{}", e.what());
    return false;
  }
}

bool SceneLoader::LoadFromJson(const nlohmann::json& j, const std::string& label,
                               std::string* error) {
  try {
    SceneDoc doc = ParseSceneJson(j, label, scenesDir_, label);
    Swap(BuildScene(doc, -1));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    spdlog::error("{}", e.what());
    return false;
  }
}

void SceneLoader::Load(const std::string& name) {
  pendingLoad_ = name;
}

void SceneLoader::Load(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= int(buildScenes_.size())) {
    spdlog::error("no scene with build index {}", buildIndex);
    return;
  }
  pendingLoad_ = buildScenes_[size_t(buildIndex)];
}

std::shared_ptr<AsyncLoad> SceneLoader::LoadAsync(const std::string& name) {
  auto a = std::make_shared<AsyncLoad>();
  a->name_ = name;
  a->buildIndex_ = BuildIndexOf(name);
  auto file = scenesDir_ / (name + ".json");
  auto root = scenesDir_;
  // The worker validates against the document and a snapshot made here; it
  // never reads the libraries the main thread goes on changing.
  std::shared_ptr<const SceneSnapshot> snapshot = SceneSnapshot::Take();
  a->parse_ = std::async(kParseLaunch, [file, root, name, snapshot] {
    return ParseSceneFile(file, root, name, snapshot);
  });
  asyncLoads_.push_back(a);
  return a;
}

void SceneLoader::ProcessLoads() {
  // Background loads: build when parsed, swap in when allowed.
  for (auto& a : asyncLoads_) {
    if (a->done_) continue;
    // A load held back whose holder is gone (its scene was replaced) would
    // never be released: drop it once its parse has ended.
    if (a.use_count() == 1 && !a->allowSceneActivation &&
        (!a->parse_.valid() ||
         a->parse_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
      a->built_.reset();
      a->done_ = true;
      continue;
    }
    // Build once parsed; once activation is allowed, wait for the parse, so
    // that the frame of the switch never depends on a thread's timing.
    // (Without threads the parse is deferred: it runs here, on the first poll.)
    if (!a->built_ && a->parse_.valid() &&
        (a->allowSceneActivation ||
         a->parse_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout)) {
      try {
        SceneDoc doc = a->parse_.get();
        a->built_ = BuildScene(doc, a->buildIndex_);
      } catch (const std::exception& e) {
        a->error_ = e.what();
        a->done_ = true;
        spdlog::error("scene '{}' not loaded: {}", a->name_, a->error_);
        continue;
      }
    }
    if (a->built_ && a->allowSceneActivation) {
      Swap(std::move(a->built_));
      a->done_ = true;
    }
  }
  asyncLoads_.erase(
      std::remove_if(asyncLoads_.begin(), asyncLoads_.end(), [](auto& a) { return a->done_; }),
      asyncLoads_.end());
  if (!pendingLoad_.empty()) {
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    std::string err;
    if (!LoadNow(name, &err)) spdlog::error("scene '{}' not loaded: {}", name, err);
  }
}

void SceneLoader::Swap(std::unique_ptr<Scene> s) {
  if (active_) {
    std::unique_ptr<Scene> old = std::move(active_);
    while (!old->roots().empty()) engine_.DestroyNow(old->roots().back().get());
  }
  Activate(std::move(s));
}

void SceneLoader::Activate(std::unique_ptr<Scene> s) {
  active_ = std::move(s);
  for (auto& [key, value] : active_->sections.items()) {
    if (const SceneSection* sec = FindSceneSection(key); sec && sec->apply) sec->apply(value);
  }
  // Every component learns it is loaded, active or not, and the engine's
  // lists get room for all of them: the first stage end, a screen shown for
  // the first time, a routine on each of a few thousand balls, all run on
  // storage made here.
  size_t components = 0;
  auto loaded = [&components](auto& self, Object* o) -> void {
    for (auto& c : o->components()) {
      c->OnLoaded();
      ++components;
    }
    for (auto& ch : o->children()) self(self, ch.get());
  };
  for (auto& r : active_->roots()) loaded(loaded, r.get());
  engine_.liveComponents_ =
      engine_.behaviours_.size();  // the last scene's are gone; the lists keep their room
  engine_.MakeRoomForComponents(components);
  active_->SetLive(true);
  // Awake and OnEnable object by object in file order.
  // A snapshot: a root may move to the persistent scene while it wakes.
  std::vector<Object*> roots;
  for (auto& r : active_->roots()) roots.push_back(r.get());
  for (Object* o : roots) {
    if (!o->isDestroyed()) o->PropagateActive(o->parentLive(), true);
  }
  for (auto* m : engine_.modules_) m->SceneActivated(*active_);
}

void SceneLoader::DontDestroyOnLoad(Object* o) {
  if (!o) return;
  while (o->parent_) o = o->parent_;
  if (o->scene_ == &persistent_) return;
  if (!o->scene_) return;
  std::unique_ptr<Object> owned = o->scene_->TakeRoot(o);
  if (!owned) return;
  persistent_.AddRoot(std::move(owned));
  o->SetSceneRecursive(&persistent_);
}

}  // namespace md
