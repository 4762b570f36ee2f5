#pragma once
// Work that other threads hand back to the main thread, and delays of real
// time on it.
//
// PostToMainThread may be called from any thread. The function runs on the
// main thread at the start of a later frame, through Engine::Post, of the
// engine that was bound when the work began. When that engine shuts down the
// gate closes and later posts are dropped, so a worker that finishes late
// never reaches an engine that is gone.
//
// AfterRealSeconds runs a function on the main thread on the first frame at
// which `seconds` of the engine's real time have passed (the virtual clock
// when headless, so a run stays as fast and as reproducible as the rest).
//
// RunAside runs short local work (a file read, a check) on a worker thread
// and its continuation on the main thread at the start of the next frame.
// That frame waits for the worker if it has not finished, so the frame on
// which the answer lands is always the one after the start, however busy the
// machine is: a headless run with the same seed plays out the same.
#include <cstdint>
#include <functional>

namespace md::platform {

// Binds the gate to Engine::current() (once per engine; called on the main
// thread by whoever starts asynchronous work). False when there is no engine.
bool BindMainThread();

// False when no engine is bound (the function is then dropped).
bool PostToMainThread(std::function<void()> fn);

// Main thread only. False (and nothing runs) when there is no engine. The
// continuation is dropped with the engine that was bound at the start.
bool RunAside(std::function<void()> work, std::function<void()> then);

using TimerId = uint64_t;
// Main thread only. Returns 0 (and runs nothing) when there is no engine.
TimerId AfterRealSeconds(double seconds, std::function<void()> fn);
void CancelTimer(TimerId id);
// Seconds of the bound engine's real-time clock (0 without an engine).
double RealNow();

// Runs `fn` on the main thread when the bound engine shuts down (its
// persistent objects are being destroyed; frames no longer run), before the
// gate closes. Binds the gate. Hooks are kept for that engine only.
void AtEngineShutdown(std::function<void()> fn);

}  // namespace md::platform
