#if defined(__EMSCRIPTEN__)
#include "app/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/manager.h"
#include "engine/platform/persistent_storage.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/hud/audio_manager.h"
#include "game/stage/stage_report.h"

namespace md {

namespace {

bool gHidden = false;
bool gContextLost = false;
bool gRestorePending = false;
int gLayoutSerial = -1;

void SaveAndPersist(const char* why) {
  if (PreferenceStore* prefs = PreferenceStore::current()) prefs->Save();
  platform::PersistDataDir(why);
}

// The game is paused while the page is hidden or its context is lost; the
// page pauses the sound with it.
void ApplyPause() {
  const bool paused = BrowserWantsPause();
  if (Engine* engine = Engine::current()) engine->SetApplicationPaused(paused);
  EM_ASM(
      {
        if (Module.mdPauseChanged) Module.mdPauseChanged(!!$0);
      },
      paused);
}

// A hidden page is a paused app (the browser runs no frames for it). It may
// never come back (a phone closes it): the state is saved then, as apps do
// when they pause.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  gHidden = e->hidden;
  ApplyPause();
  if (e->hidden) SaveAndPersist("page hidden");
  return EM_FALSE;
}

const char* OnBeforeUnload(int, const void*, void*) {
  SaveAndPersist("page closed");
  return nullptr;  // no "leave this page?" question
}

// Phones drop the WebGL context when memory runs short or the app goes to
// the background. Every GL object is gone with it; the game waits, paused,
// and saves as for a hidden page. EM_TRUE: the page asks for it back.
EM_BOOL OnContextLost(int, const void*, void*) {
  spdlog::warn("the WebGL context was lost; the game is paused until it is restored");
  gContextLost = true;
  gRestorePending = false;
  Renderer::Get().LoseGraphics();
  ApplyPause();
  SaveAndPersist("context lost");
  return EM_TRUE;
}

// The context is back (empty): the GL objects are rebuilt before the next
// frame, inside the frame loop.
EM_BOOL OnContextRestored(int, const void*, void*) {
  gRestorePending = true;
  return EM_TRUE;
}

void ReadLayout() {
  const int serial = EM_ASM_INT({ return Module.mdLayout ? Module.mdLayout.serial : 0; });
  if (serial == gLayoutSerial) return;
  gLayoutSerial = serial;
  const auto inset = [](int i) {
    return float(EM_ASM_DOUBLE(
        {
          var l = Module.mdLayout;
          return l && l.insets ? +l.insets[$0] || 0 : 0;
        },
        i));
  };
  Screen::SetSafeInsets(inset(0), inset(1), inset(2), inset(3));
}

}  // namespace

void BrowserCanvasSize(int* width, int* height) {
  *width = EM_ASM_INT({ return Module.mdLayout ? Module.mdLayout.width : 0; });
  *height = EM_ASM_INT({ return Module.mdLayout ? Module.mdLayout.height : 0; });
  if (*width <= 0 || *height <= 0) {
    *width = Screen::kDefaultWidth;
    *height = Screen::kDefaultHeight;
  }
}

bool BrowserWantsPause() {
  return gHidden || gContextLost;
}

void BrowserRunStarted() {
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(nullptr, OnBeforeUnload);
  emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_FALSE, OnContextRestored);
  ReadLayout();
  EM_ASM({
    if (Module.mdRunStarted) Module.mdRunStarted();
  });
}

bool BrowserFrame() {
  platform::PersistAfterSave();
  ReadLayout();
  if (gRestorePending) {
    gRestorePending = false;
    std::string error;
    if (Renderer::Get().RestoreGraphics(&error)) {
      gContextLost = false;
      ApplyPause();
      spdlog::info("the WebGL context is back; the game goes on");
    } else {
      spdlog::error("the WebGL context is back, but the graphics cannot be rebuilt: {}", error);
    }
  }
  return !gContextLost;
}

void BrowserFirstFrame() {
  EM_ASM({
    if (Module.mdFirstFrame) Module.mdFirstFrame();
  });
}

void BrowserReplayWritten(const std::string& path) {
  EM_ASM(
      {
        if (Module.mdReplayWritten) Module.mdReplayWritten(UTF8ToString($0));
      },
      path.c_str());
}

void BrowserRunEnded(int code) {
  StageReport::Get().Flush();
  SaveAndPersist("run ended");
  spdlog::info("multidrop stopped");
  EM_ASM(
      {
        if (Module.mdRunEnded) Module.mdRunEnded($0);
      },
      code);
}

}  // namespace md

// The buttons a player can see, for the page's tests: each active button on a
// screen canvas with its rectangle in drawing-buffer pixels (origin
// bottom-left), as a JSON array. The text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* md_page_buttons() {
  static std::string out;
  out = "[";
  md::Engine* engine = md::Engine::current();
  if (engine) {
    for (md::Button* b : engine->FindObjectsOfType<md::Button>()) {
      md::RectTransform* rt = b->gameObject()->GetComponent<md::RectTransform>();
      md::Canvas* canvas = rt ? rt->canvas() : nullptr;
      if (!b->enabled() || !canvas || canvas->worldSpace()) continue;
      const glm::mat4 m = rt->ToScreenOrWorld();
      const glm::vec2 lo = rt->rectMin(), hi = lo + rt->size();
      glm::vec2 a(1e9f), z(-1e9f);
      for (glm::vec2 c : {lo, hi, glm::vec2(lo.x, hi.y), glm::vec2(hi.x, lo.y)}) {
        const glm::vec2 p(m * glm::vec4(c, 0, 1));
        a = glm::min(a, p);
        z = glm::max(z, p);
      }
      char item[512];
      std::snprintf(item, sizeof item,
                    "%s{\"name\":\"%s\",\"x0\":%.1f,\"y0\":%.1f,\"x1\":%.1f,\"y1\":%.1f}",
                    out.size() > 1 ? "," : "", b->gameObject()->path().c_str(), a.x, a.y, z.x, z.y);
      out += item;
    }
  }
  out += "]";
  return out.c_str();
}

// The sound, for the page's tests: whether the device is open, the channels
// sounding now, whether the music plays, and each sound's plays with those
// of them that the mixer took on a channel, as JSON. The text lives until the
// next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* md_page_sounds() {
  static std::string out;
  std::vector<std::pair<std::string, std::pair<int, int>>> sounds;
  md::AudioClipLibrary::Get().ForEach([&](md::AudioClip& c) {
    for (auto& [name, n] : sounds) {
      if (name == c.soundName()) {
        n.first += c.playCount;
        n.second += c.mixedCount;
        return;
      }
    }
    sounds.push_back({c.soundName(), {c.playCount, c.mixedCount}});
  });
  const md::AudioManager* audio = md::Find<md::AudioManager>();
  const bool music = audio && audio->musicSound && audio->musicSound->isPlaying();
  out = "{\"device\":" + std::string(md::Audio::deviceOpen() ? "true" : "false") +
        ",\"sounding\":" + std::to_string(md::Audio::SoundingChannels()) +
        ",\"music\":" + (music ? "true" : "false") + ",\"sounds\":{";
  for (size_t i = 0; i < sounds.size(); ++i) {
    out += (i ? ",\"" : "\"") + sounds[i].first + "\":[" + std::to_string(sounds[i].second.first) +
           "," + std::to_string(sounds[i].second.second) + "]";
  }
  out += "}}";
  return out.c_str();
}
#endif
