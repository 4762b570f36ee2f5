// Presentation mode: an SDL2 window with an OpenGL 3.3 core context, the
// mixer for sound, mouse and touch as the pointer, and the frame loop:
//
//   set up:  window, GL context, renderer, audio, overlay
//   loop:    poll events into the input state
//            (skip the frame while minimised)
//            engine.Frame()          the engine updates and the renderer draws
//            screenshot, overlay     read the back buffer when asked
//            swap                    show the frame
//            pace                    sleep to Time::targetFrameRate (60)
//   tear down in reverse order.
#include <SDL.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/render/draw_list.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/font.h"

namespace md {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The F3 overlay: the --stats figures in the top-left corner.
class StatsOverlay {
 public:
  bool visible = false;

  void Frame(double frameMs) {
    ++frames_;
    sumMs_ += frameMs;
    const auto now = SteadyClock::now();
    const double span = std::chrono::duration<double>(now - since_).count();
    if (span >= 0.5) {
      fps_ = frames_ / span;
      ms_ = sumMs_ / std::max(1, frames_);
      frames_ = 0;
      sumMs_ = 0;
      since_ = now;
    }
  }

  void Draw(DrawList& list) {
    if (!visible) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "fps %.1f\nframe %.2f ms\nphysics %.2f ms\ndraw calls %d\nballs %d", fps_, ms_,
                  ReadGauge("physics_ms"), int(ReadGauge("draw_calls")),
                  int(ReadGauge("active_balls")));
    const float h = float(Screen::height());
    const float size = std::max(14.f, h / 45.f);
    const glm::vec3 bg[4] = {{6, h - 6 - size * 6.2f, 0},
                             {size * 11, h - 6 - size * 6.2f, 0},
                             {size * 11, h - 6, 0},
                             {6, h - 6, 0}};
    const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    list.Quad(bg, uv, PackColor(Color(0, 0, 0, 0.55f)), nullptr, QuadMode::Solid);
    TextStyle style;
    style.fontSize = size;
    style.alignment = TextAnchor::UpperLeft;
    style.wrap = false;
    style.color = Color(1, 1, 0.6f, 1);
    EmitText(list, FontLibrary::Get().Find(), text, style, {12, h - 10 - size * 6.2f},
             {size * 11, size * 6.2f}, glm::mat4(1));
  }

 private:
  int frames_ = 0;
  double sumMs_ = 0, fps_ = 0, ms_ = 0;
  SteadyClock::time_point since_ = SteadyClock::now();
};

// Window points (origin top-left) to drawable pixels (origin bottom-left).
glm::vec2 ToPixels(SDL_Window* w, float x, float y) {
  int ww, wh, dw, dh;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GL_GetDrawableSize(w, &dw, &dh);
  const float sx = ww > 0 ? float(dw) / ww : 1.f, sy = wh > 0 ? float(dh) / wh : 1.f;
  return {x * sx, float(dh) - y * sy};
}

}  // namespace

int RunWindowed(Engine& engine, const AppOptions& opts) {
  // --- Set up -------------------------------------------------------------
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive as finger events only
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    spdlog::error(
        "cannot start the SDL video subsystem: {} (no display? run under xvfb-run, set DISPLAY, or "
        "try "
        "SDL_VIDEODRIVER=offscreen; --headless needs none)",
        SDL_GetError());
    return 2;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window =
      SDL_CreateWindow("multidrop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    spdlog::error("cannot open the window: {}", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) {
    spdlog::error(
        "cannot create an OpenGL 3.3 core context: {} (the driver or X server offers no GL 3.3; "
        "with "
        "Mesa, LIBGL_ALWAYS_SOFTWARE=1 gives a software one)",
        SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 2;
  }
  SDL_GL_SetSwapInterval(0);  // the loop paces itself
  Renderer& renderer = Renderer::Get();
  std::string error;
  if (!renderer.InitGraphics(&error)) {
    spdlog::error("cannot draw: {}", error);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 2;
  }
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  renderer.SetDrawableSize(dw, dh);
  Audio::OpenDevice();
  Haptics::SetShakeEnabled(true);
  StatsOverlay overlay;
  // MULTIDROP_OVERLAY=1 starts with the F3 overlay shown (screenshots).
  if (const char* o = std::getenv("MULTIDROP_OVERLAY"); o && *o == '1') overlay.visible = true;
  const int overlayPass = renderer.AddScreenPass(1000, [&](DrawList& list) { overlay.Draw(list); });
  StatsWriter stats;
  if (!opts.stats.empty() && !stats.Open(opts.stats)) return 2;

  bool screenshotDone = opts.screenshot.empty();
  bool minimised = false;
  SDL_FingerID primaryFinger = 0;
  bool fingerDown = false;
  int code = 0;
  auto next = SteadyClock::now();

  // --- Loop ---------------------------------------------------------------
  while (!engine.quitRequested() && !StopSignalled()) {
    // 1) Poll events into the input state.
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          engine.RequestQuit();
          break;
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) minimised = true;
          if (ev.window.event == SDL_WINDOWEVENT_RESTORED ||
              ev.window.event == SDL_WINDOWEVENT_SHOWN ||
              ev.window.event == SDL_WINDOWEVENT_MAXIMIZED)
            minimised = false;
          // Focus and minimise reach the components as the app's focus and pause.
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine.SetApplicationFocus(false);
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine.SetApplicationFocus(true);
          engine.SetApplicationPaused(minimised);
          if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SDL_GL_GetDrawableSize(window, &dw, &dh);
            renderer.SetDrawableSize(dw, dh);
          }
          break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
          minimised = ev.type == SDL_APP_WILLENTERBACKGROUND;
          engine.SetApplicationPaused(minimised);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
            Input::InjectPointer(ev.type == SDL_MOUSEBUTTONDOWN,
                                 ToPixels(window, float(ev.button.x), float(ev.button.y)));
          break;
        case SDL_MOUSEMOTION:
          if (ev.motion.which != SDL_TOUCH_MOUSEID)
            Input::InjectMove(ToPixels(window, float(ev.motion.x), float(ev.motion.y)));
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
          // The first finger down is the primary pointer until it lifts.
          SDL_GL_GetDrawableSize(window, &dw, &dh);
          const glm::vec2 p(ev.tfinger.x * float(dw), (1.f - ev.tfinger.y) * float(dh));
          if (ev.type == SDL_FINGERDOWN && !fingerDown) {
            fingerDown = true;
            primaryFinger = ev.tfinger.fingerId;
            Input::InjectPointer(true, p);
          } else if (fingerDown && ev.tfinger.fingerId == primaryFinger) {
            if (ev.type == SDL_FINGERUP) {
              fingerDown = false;
              Input::InjectPointer(false, p);
            } else {
              Input::InjectMove(p);
            }
          }
          break;
        }
        case SDL_KEYDOWN:
          if (ev.key.keysym.sym == SDLK_F3 && !ev.key.repeat) overlay.visible = !overlay.visible;
          break;
        default:
          break;
      }
    }
    // 2) A minimised window (or a paused app) runs no frames.
    if (minimised) {
      SDL_WaitEventTimeout(nullptr, 100);
      next = SteadyClock::now();
      continue;
    }
    // 3) One engine frame; the renderer draws at its end.
    const auto t0 = SteadyClock::now();
    renderer.SetViewShake(Haptics::ShakeOffset());
    engine.Frame();
    // 4) The screenshot reads the back buffer before it is shown.
    if (!screenshotDone && engine.time() + 1e-9 >= opts.screenshotAt) {
      screenshotDone = true;
      if (renderer.WriteScreenshot(opts.screenshot, &error)) {
        spdlog::info("screenshot {} ({}x{}) at {:.2f} s of game time", opts.screenshot, dw, dh,
                     engine.time());
      } else {
        spdlog::error("--screenshot {}: {}", opts.screenshot, error);
        code = 2;
      }
    }
    // 5) Show it.
    SDL_GL_SwapWindow(window);
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    overlay.Frame(ms);
    stats.Frame(engine, ms);
    if (opts.quitAfter > 0 && engine.realTime() + 1e-9 >= opts.quitAfter) break;
    if (opts.quitAfterScreenshot && screenshotDone) break;
    // 6) Pace to the target frame rate.
    const int fps = engine.targetFrameRate() > 0 ? engine.targetFrameRate() : 60;
    next += std::chrono::nanoseconds(1000000000LL / fps);
    const auto now = SteadyClock::now();
    if (next < now) next = now;  // late: do not try to catch up
    std::this_thread::sleep_until(next);
  }
  if (!screenshotDone)
    spdlog::warn("--screenshot {}: the run ended before {} s of game time", opts.screenshot,
                 opts.screenshotAt);

  // --- Tear down ----------------------------------------------------------
  renderer.RemovePass(overlayPass);
  Haptics::SetShakeEnabled(false);
  Audio::CloseDevice();
  renderer.ShutdownGraphics();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return code;
}

}  // namespace md
