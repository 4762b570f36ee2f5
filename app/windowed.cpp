// Presentation mode: an SDL2 window with an OpenGL 3.3 core context (in the
// browser: the page's canvas with WebGL 2), the mixer for sound, mouse and
// touch as the pointer, and the frame loop:
//
//   set up:  window, GL context, renderer, audio, overlay
//   loop:    poll events into the input state
//            (skip the frame while minimised)
//            engine.Frame()          the engine updates and the renderer draws
//            screenshot, overlay     read the back buffer when asked
//            swap                    show the frame
//            pace                    sleep to Time::targetFrameRate (60), in
//                                    lock-step to one frame time;
//                                    the browser paces with its frame callback
// In lock-step (--lockstep, --record, --replay; the page's bot, lockstep,
// record and replay parameters) each frame advances the game by exactly one
// frame time however long it took to draw, as headless runs do: a slow
// machine plays the same game, only slower.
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
#include "engine/camera/camera_shake.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/render/draw_list.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/font.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include "app/browser.h"
#endif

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

// One presentation run: the window and what draws into it, and one frame
// of the loop. The desktop drives Frame() from a paced loop; the browser from
// its frame callback.
class Presentation {
 public:
  Presentation(Engine& engine, const AppOptions& opts) : engine_(engine), opts_(opts) {}

  // --- Set up -------------------------------------------------------------
  bool Open() {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive as finger events only
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      spdlog::error(
          "cannot start the SDL video subsystem: {} (no display? run under xvfb-run, set DISPLAY, "
          "or try "
          "SDL_VIDEODRIVER=offscreen; --headless needs none)",
          SDL_GetError());
      return false;
    }
#if defined(__EMSCRIPTEN__)
    // WebGL 2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
#if defined(__EMSCRIPTEN__)
    // The page sizes the canvas's drawing buffer (its size on the screen
    // times the render scale) and resizes it with the page; SDL leaves it be.
    int width = 0, height = 0;
    BrowserCanvasSize(&width, &height);
    window_ = SDL_CreateWindow("multidrop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_OPENGL);
#else
    window_ = SDL_CreateWindow("multidrop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               opts_.windowWidth, opts_.windowHeight,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
#endif
    if (!window_) {
      spdlog::error("cannot open the window: {}", SDL_GetError());
      SDL_Quit();
      return false;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      spdlog::error(
          "cannot create an OpenGL 3.3 core context: {} (the driver or X server offers no GL 3.3; "
          "with "
          "Mesa, LIBGL_ALWAYS_SOFTWARE=1 gives a software one)",
          SDL_GetError());
      SDL_DestroyWindow(window_);
      SDL_Quit();
      return false;
    }
    SDL_GL_SetSwapInterval(0);  // the loop paces itself (the browser: its frame callback)
    Renderer& renderer = Renderer::Get();
    std::string error;
    if (!renderer.InitGraphics(&error)) {
      spdlog::error("cannot draw: {}", error);
      SDL_GL_DeleteContext(gl_);
      SDL_DestroyWindow(window_);
      SDL_Quit();
      return false;
    }
    SDL_GL_GetDrawableSize(window_, &dw_, &dh_);
    renderer.SetDrawableSize(dw_, dh_);
    if (Settings().replaying && (dw_ != opts_.windowWidth || dh_ != opts_.windowHeight))
      spdlog::warn(
          "replay: the window draws {}x{} pixels, the recorded screen was {}x{}; the game plays on "
          "the recorded screen, drawn stretched",
          dw_, dh_, opts_.windowWidth, opts_.windowHeight);
    Audio::OpenDevice();
    Haptics::SetShakeEnabled(true);
    // MULTIDROP_OVERLAY=1 starts with the F3 overlay shown (screenshots).
    if (const char* o = std::getenv("MULTIDROP_OVERLAY"); o && *o == '1') overlay_.visible = true;
    overlayPass_ = renderer.AddScreenPass(1000, [this](DrawList& list) { overlay_.Draw(list); });
    if (!opts_.stats.empty() && !stats_.Open(opts_.stats)) {
      Close();
      return false;
    }
    screenshotDone_ = opts_.screenshot.empty();
    return true;
  }

  // --- One frame ----------------------------------------------------------
  // False when the run is over.
  bool Frame() {
    if (engine_.quitRequested() || StopSignalled()) return false;
    Renderer& renderer = Renderer::Get();
    // 1) Poll events into the input state.
    PollEvents();
    // 2) A minimised window (or a paused app) runs no frames.
    if (minimised_) {
      SDL_WaitEventTimeout(nullptr, 100);
      return true;
    }
#if defined(__EMSCRIPTEN__)
    // The page resized the drawing buffer (a rotation, a new window size).
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if ((dw != dw_ || dh != dh_) && dw > 0 && dh > 0) {
      dw_ = dw;
      dh_ = dh;
      renderer.SetDrawableSize(dw_, dh_);
    }
#endif
    // 3) One engine frame; the renderer draws at its end.
    const auto t0 = SteadyClock::now();
    if (opts_.lockstep) opts_.lockstep->Advance(opts_.frameTime);
    renderer.SetViewShake(Haptics::ShakeOffset() + CameraShake::Offset());
    engine_.Frame();
    // 4) The screenshot reads the back buffer before it is shown.
    if (!screenshotDone_ && engine_.time() + 1e-9 >= opts_.screenshotAt) {
      screenshotDone_ = true;
      std::string error;
      if (renderer.WriteScreenshot(opts_.screenshot, &error)) {
        spdlog::info("screenshot {} ({}x{}) at {:.2f} s of game time", opts_.screenshot, dw_, dh_,
                     engine_.time());
      } else {
        spdlog::error("--screenshot {}: {}", opts_.screenshot, error);
        code_ = 2;
      }
    }
    // 5) Show it.
    SDL_GL_SwapWindow(window_);
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    overlay_.Frame(ms);
    stats_.Frame(engine_, ms);
    if (opts_.quitAfter > 0 && engine_.realTime() + 1e-9 >= opts_.quitAfter) return false;
    if (opts_.quitAfterScreenshot && screenshotDone_) return false;
    return !engine_.quitRequested();
  }

  // --- Tear down ----------------------------------------------------------
  void Close() {
    if (!window_) return;
    if (!screenshotDone_)
      spdlog::warn("--screenshot {}: the run ended before {} s of game time", opts_.screenshot,
                   opts_.screenshotAt);
    Renderer& renderer = Renderer::Get();
    renderer.RemovePass(overlayPass_);
    Haptics::SetShakeEnabled(false);
    Audio::CloseDevice();
    renderer.ShutdownGraphics();
    SDL_GL_DeleteContext(gl_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    window_ = nullptr;
  }

  int code() const {
    return code_;
  }
  const AppOptions& options() const {
    return opts_;
  }
  bool minimised() const {
    return minimised_;
  }
  // The time from one frame's start to the next's.
  std::chrono::nanoseconds framePeriod() const {
    if (opts_.lockstep) return std::chrono::nanoseconds(int64_t(opts_.frameTime * 1e9));
    const int fps = engine_.targetFrameRate() > 0 ? engine_.targetFrameRate() : 60;
    return std::chrono::nanoseconds(1000000000LL / fps);
  }

 private:
  void PollEvents() {
    Renderer& renderer = Renderer::Get();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          engine_.RequestQuit();
          break;
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) minimised_ = true;
          if (ev.window.event == SDL_WINDOWEVENT_RESTORED ||
              ev.window.event == SDL_WINDOWEVENT_SHOWN ||
              ev.window.event == SDL_WINDOWEVENT_MAXIMIZED)
            minimised_ = false;
          // Focus and minimise reach the components as the app's focus and pause.
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine_.SetApplicationFocus(false);
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine_.SetApplicationFocus(true);
          engine_.SetApplicationPaused(paused());
          if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              ev.window.event == SDL_WINDOWEVENT_RESIZED) {
            SDL_GL_GetDrawableSize(window_, &dw_, &dh_);
            renderer.SetDrawableSize(dw_, dh_);
          }
          break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
          minimised_ = ev.type == SDL_APP_WILLENTERBACKGROUND;
          engine_.SetApplicationPaused(paused());
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
            Input::InjectPointer(ev.type == SDL_MOUSEBUTTONDOWN,
                                 ToPixels(window_, float(ev.button.x), float(ev.button.y)));
          break;
        case SDL_MOUSEMOTION:
          if (ev.motion.which != SDL_TOUCH_MOUSEID)
            Input::InjectMove(ToPixels(window_, float(ev.motion.x), float(ev.motion.y)));
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
          // The first finger down is the primary pointer until it lifts.
          SDL_GL_GetDrawableSize(window_, &dw_, &dh_);
          const glm::vec2 p(ev.tfinger.x * float(dw_), (1.f - ev.tfinger.y) * float(dh_));
          if (ev.type == SDL_FINGERDOWN && !fingerDown_) {
            fingerDown_ = true;
            primaryFinger_ = ev.tfinger.fingerId;
            Input::InjectPointer(true, p);
          } else if (fingerDown_ && ev.tfinger.fingerId == primaryFinger_) {
            if (ev.type == SDL_FINGERUP) {
              fingerDown_ = false;
              Input::InjectPointer(false, p);
            } else {
              Input::InjectMove(p);
            }
          }
          break;
        }
        case SDL_KEYDOWN:
          if (ev.key.keysym.sym == SDLK_F3 && !ev.key.repeat) overlay_.visible = !overlay_.visible;
          break;
        default:
          break;
      }
    }
  }

  // Minimised, or (in the browser) hidden or without its GL context.
  bool paused() const {
#if defined(__EMSCRIPTEN__)
    if (BrowserWantsPause()) return true;
#endif
    return minimised_;
  }

  Engine& engine_;
  const AppOptions& opts_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  int dw_ = 0, dh_ = 0;
  StatsOverlay overlay_;
  int overlayPass_ = -1;
  StatsWriter stats_;
  bool screenshotDone_ = true;
  bool minimised_ = false;
  SDL_FingerID primaryFinger_ = 0;
  bool fingerDown_ = false;
  int code_ = 0;
};

}  // namespace

#if !defined(__EMSCRIPTEN__)

int RunWindowed(Engine& engine, const AppOptions& opts) {
  Presentation p(engine, opts);
  if (!p.Open()) return 2;
  auto next = SteadyClock::now();
  while (p.Frame()) {
    if (p.minimised()) {
      next = SteadyClock::now();
      continue;
    }
    // 6) Pace to the target frame rate.
    next += p.framePeriod();
    const auto now = SteadyClock::now();
    if (next < now) next = now;  // late: do not try to catch up
    std::this_thread::sleep_until(next);
  }
  p.Close();
  return p.code();  // main calls opts.runEnded
}

#else

// The browser calls a frame from its frame callback (requestAnimationFrame:
// the display's rate, paused while the page is hidden). RunWindowed does not
// return: the page keeps the program's state alive while frames run, and
// when the run ends the page is told through BrowserRunEnded.
int RunWindowed(Engine& engine, const AppOptions& opts) {
  static Presentation* p = nullptr;
  p = new Presentation(engine, opts);
  if (!p->Open()) return 2;
  BrowserRunStarted();
  emscripten_set_main_loop(
      [] {
        static bool drawn = false;
        // No frame while the context is lost: the game waits where it was.
        if (!BrowserFrame()) return;
        if (p->Frame()) {
          if (!drawn) BrowserFirstFrame();
          drawn = true;
          return;
        }
        // The page stays with the last frame on its canvas; only the sound stops.
        emscripten_cancel_main_loop();
        Audio::CloseDevice();
        if (p->options().runEnded) p->options().runEnded();
        BrowserRunEnded(p->code());
      },
      0, 1);
  return 0;  // not reached
}

#endif

}  // namespace md
