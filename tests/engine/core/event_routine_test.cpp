// Broadcast events and timed routines, step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// Logs its tag when the event reaches it. If `event` is set, Hear also subscribes Late from inside
// the running raise, which is the case the first test needs; with `event` left null it only logs.
// `log` has no null check, so a test must set it before the event is raised.
class Listener : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  std::string tag;
  BroadcastEvent<>* event = nullptr;
  void Hear() {
    log->push_back(tag);
    // Hear runs on every raise, so the flag keeps it to a single subscription of Late.
    if (event && !added) {
      added = true;
      event->AddListener(this, &Listener::Late);
    }
  }
  void Late() { log->push_back(tag + ".late"); }
  bool added = false;
};

// Each routine logs between its waits, so the length and last entry of `log` tell how far it has
// come.
class Waiter : public Component {
 public:
  std::vector<std::string> log;
  Routine Steps() {
    log.push_back("begin");
    co_await Seconds(2);
    log.push_back("after 2s");
    co_await NextFrame();
    log.push_back("next frame");
  }
  Routine RealWait() {
    co_await RealSeconds(1);
    log.push_back("real 1s");
  }
  Routine Child() {
    log.push_back("child");
    co_await Seconds(0.5);
    log.push_back("child done");
  }
  Routine Parent() {
    // The parent stays suspended until Child has run to its end, its half-second wait included.
    co_await Child();
    log.push_back("parent resumes");
  }
};

// The bodies are empty because the tests set the members in code and load no scene that would name
// fields.
MD_REGISTER(Listener) {}
MD_REGISTER(Waiter) {}

class EventTest : public test::EngineTest {
 protected:
  void SetUp() override {
    RegisterType_Listener();
    RegisterType_Waiter();
  }
};

TEST_F(EventTest, ListenerAddedDuringARaiseRunsOnlyOnTheNextRaise) {
  std::vector<std::string> log;
  BroadcastEvent<> ev;
  Object* o = engine.CreateObject("L");
  auto* a = o->AddComponent<Listener>();
  a->log = &log;
  a->tag = "a";
  // Only `a` gets the event, so only `a` subscribes again during the raise.
  a->event = &ev;
  auto* b = o->AddComponent<Listener>();
  b->log = &log;
  b->tag = "b";
  ev.AddListener(a, &Listener::Hear);
  ev.AddListener(b, &Listener::Hear);
  ev.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  ev.Invoke();
  // Late was appended behind the two first listeners, so it comes after "b" and not straight after
  // "a".
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a.late"}));
}

// A listener that raises the same event again: the inner raise runs the
// whole list, and the outer one then goes on with its own list to the end.
TEST_F(EventTest, ARaiseFromInsideARaiseRunsEveryListenerOfBoth) {
  std::vector<std::string> log;
  BroadcastEvent<int> ev;
  ev.AddListener([&](int depth) {
    log.push_back("first" + std::to_string(depth));
    // Only depth 0 raises again, which ends the recursion. The order is first0, then the whole
    // inner raise (first1, second1), then second0 from the outer one.
    if (depth == 0) ev.Invoke(1);
  });
  ev.AddListener([&](int depth) { log.push_back("second" + std::to_string(depth)); });
  ev.Invoke(0);
  EXPECT_EQ(log, (std::vector<std::string>{"first0", "first1", "second1", "second0"}));
  log.clear();
  ev.Invoke(0);  // the kept snapshot buffers do not carry anything over
  EXPECT_EQ(log, (std::vector<std::string>{"first0", "first1", "second1", "second0"}));
}

TEST_F(EventTest, RemoveDeletesTheMatchingPairAndDestroyedListenersAreSkipped) {
  std::vector<std::string> log;
  BroadcastEvent<> ev;
  Object* o = engine.CreateObject("L");
  auto* a = o->AddComponent<Listener>();
  a->log = &log;
  a->tag = "a";
  Object* o2 = engine.CreateObject("M");
  auto* b = o2->AddComponent<Listener>();
  b->log = &log;
  b->tag = "b";
  ev.AddListener(a, &Listener::Hear);
  ev.AddListener(a, &Listener::Late);
  ev.AddListener(b, &Listener::Hear);
  // The pair is object and method: `a` stays subscribed through Late.
  ev.RemoveListener(a, &Listener::Hear);
  Destroy(o2);
  // Destroy takes effect at the end of a frame, so one has to pass before the raise. The event
  // still holds b's entry, as nothing removed it.
  Frame();
  ev.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"a.late"}));
}

using RoutineTest = EventTest;

TEST_F(RoutineTest, StartRunsAtOnceUpToTheFirstWait) {
  auto* w = engine.CreateObject("W")->AddComponent<Waiter>();
  w->StartRoutine("Steps", w->Steps());
  // No frame has run yet: "begin" was logged inside StartRoutine.
  EXPECT_EQ(w->log, std::vector<std::string>{"begin"});
  EXPECT_TRUE(w->IsRoutineRunning("Steps"));
}

TEST_F(RoutineTest, GameTimeWaitStandsStillWhileTheTimeScaleIsZero) {
  auto* w = engine.CreateObject("W")->AddComponent<Waiter>();
  w->StartRoutine("Steps", w->Steps());
  RunFor(1.0);
  Time::SetTimeScale(0);
  RunFor(5.0);
  EXPECT_EQ(w->log.size(), 1u) << "time scale 0: the 2 s wait must not end";
  Time::SetTimeScale(1);
  // With the second before the stop this makes 1.95 s of game time, just short of the 2 s wait.
  RunFor(0.95);
  EXPECT_EQ(w->log.size(), 1u);
  int frames = 0;
  // The missing 0.05 s is three frames of 1/60 s, and the bound of 4 leaves one for rounding. The
  // cap of 10 makes a wait that never ends fail instead of looping forever.
  while (w->log.size() < 2 && frames < 10) {
    Frame();
    ++frames;
  }
  EXPECT_LE(frames, 4) << "the wait ends on the first frame after 2 s of game time";
  EXPECT_EQ(w->log.back(), "after 2s");
  Frame();
  EXPECT_EQ(w->log.back(), "next frame");
  EXPECT_FALSE(w->IsRoutineRunning("Steps"));
}

TEST_F(RoutineTest, RealTimeWaitRunsWhileTheTimeScaleIsZero) {
  auto* w = engine.CreateObject("W")->AddComponent<Waiter>();
  Time::SetTimeScale(0);
  w->StartRoutine("RealWait", w->RealWait());
  RunFor(1.05);
  EXPECT_EQ(w->log, std::vector<std::string>{"real 1s"});
}

TEST_F(RoutineTest, RoutinesStopWhenTheObjectIsDeactivatedButNotWhenTheComponentIsDisabled) {
  Object* o = engine.CreateObject("W");
  auto* w = o->AddComponent<Waiter>();
  w->StartRoutine("Steps", w->Steps());
  w->SetEnabled(false);
  // Six frames more than the 2 s wait, enough for the NextFrame step as well.
  RunFor(2.1);
  EXPECT_EQ(w->log.size(), 3u) << "disabling the component alone keeps its routines";

  w->log.clear();
  w->SetEnabled(true);
  w->StartRoutine("Steps", w->Steps());
  // Deactivation drops the routine at once, and activating the object again does not bring it
  // back: after 3 s the log still holds only "begin".
  o->SetActive(false);
  EXPECT_FALSE(w->IsRoutineRunning("Steps"));
  o->SetActive(true);
  RunFor(3);
  EXPECT_EQ(w->log, std::vector<std::string>{"begin"});
}

TEST_F(RoutineTest, StopByNameAndAwaitingAChildRoutine) {
  auto* w = engine.CreateObject("W")->AddComponent<Waiter>();
  w->StartRoutine("Steps", w->Steps());
  // Parent runs straight into Child, so "child" is logged before Steps is stopped. Stopping one
  // name leaves the other routine running.
  w->StartRoutine("Parent", w->Parent());
  w->StopRoutine("Steps");
  EXPECT_FALSE(w->IsRoutineRunning("Steps"));
  RunFor(0.6);
  EXPECT_EQ(w->log, (std::vector<std::string>{"begin", "child", "child done", "parent resumes"}));
}

}  // namespace
}  // namespace md
