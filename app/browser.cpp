#if defined(__EMSCRIPTEN__)
#include "app/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <spdlog/spdlog.h>

#include "engine/core/engine.h"
#include "engine/platform/persistent_storage.h"
#include "engine/prefs/prefs.h"

namespace md {

namespace {

void SaveAndPersist(const char* why) {
  if (PreferenceStore* prefs = PreferenceStore::current()) prefs->Save();
  platform::PersistDataDir(why);
}

// A hidden page is a paused app (the browser runs no frames for it). It may
// never come back (a phone closes it): the state is saved then, as apps do
// when they pause.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (Engine* engine = Engine::current()) engine->SetApplicationPaused(e->hidden);
  if (e->hidden) SaveAndPersist("page hidden");
  return EM_FALSE;
}

const char* OnBeforeUnload(int, const void*, void*) {
  SaveAndPersist("page closed");
  return nullptr;  // no "leave this page?" question
}

}  // namespace

void BrowserRunStarted() {
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(nullptr, OnBeforeUnload);
  EM_ASM({
    if (Module.mdRunStarted) Module.mdRunStarted();
  });
}

void BrowserFrame() {
  platform::PersistAfterSave();
}

void BrowserReplayWritten(const std::string& path) {
  EM_ASM(
      {
        if (Module.mdReplayWritten) Module.mdReplayWritten(UTF8ToString($0));
      },
      path.c_str());
}

void BrowserRunEnded(int code) {
  SaveAndPersist("run ended");
  spdlog::info("multidrop stopped");
  EM_ASM(
      {
        if (Module.mdRunEnded) Module.mdRunEnded($0);
      },
      code);
}

}  // namespace md
#endif
