/*
 * Animates values over time: a tween reads its start value when it begins, then writes eased
 * values until its loops are used up. The makers in tw fill a pooled slot and return a TweenRef,
 * whose setters change that slot. AfterRoutines advances the tweens without a parent, and a
 * sequence places its children on its own clock. Finished tweens are first marked and released at
 * the end of the pass, so callbacks may kill or start tweens while the list is walked. A
 * generation number per slot keeps an old ref off the tween that takes the slot later.
 */
#include "engine/tween/tween.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace md {

// One entry on a sequence's time line: a child tween or a callback, due at `at` seconds. gen is
// the child's generation at insertion; when it no longer matches, the slot belongs to another
// tween and the entry is skipped.
struct SeqItem {
  float at = 0;
  Tween* tween = nullptr;
  uint32_t gen = 0;
  InlineFunction<void()> callback;
  bool fired = false;
};

// A pool slot with the settings, driven values and run state of one tween or sequence. Lambdas and
// refs hold its address, so it must stay in place while in use. s0, s1, q0 and q1 have no fixed
// meaning: each maker chooses what they hold, and its capture and apply must agree.
struct Tween {
  uint32_t gen = 0;
  bool inUse = false;
  // Set-up.
  float duration = 0;
  float delay = 0;
  Ease ease = Ease::OutQuad;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool realTime = false;
  bool tied = false;
  std::weak_ptr<void> life;
  const void* target = nullptr;
  InlineFunction<void()> capture;  // reads the start value
  InlineFunction<void(float eased, int loop)> apply;
  // What the tween drives and its start and end, kept in the slot itself:
  // capture and apply only hold the slot's address, so starting a tween
  // touches no heap once the pool has its slots.
  InlineFunction<float()> getF;
  InlineFunction<void(float)> setF;
  InlineFunction<glm::vec3()> getV;
  InlineFunction<void(glm::vec3)> setV;
  InlineFunction<Color()> getC;
  InlineFunction<void(Color)> setC;
  glm::vec4 s0{0}, s1{0};
  glm::quat q0{1, 0, 0, 0}, q1{1, 0, 0, 0};
  std::vector<glm::vec3> points;  // shake way points
  InlineFunction<void()> onStart, onComplete;
  // Sequence.
  bool isSequence = false;
  std::vector<SeqItem> items;
  float cursor = 0, lastStart = 0;
  Tween* parent = nullptr;
  // State.
  float delayLeft = 0;
  float elapsed = 0;
  bool started = false;
  bool finished = false;  // completed or killed

  // A negative loop count repeats forever, so the total is infinite and frame steps do not reach
  // it. 0.5 s with 3 loops gives 1.5 s.
  float Total() const { return loops < 0 ? INFINITY : duration * float(loops); }
};

namespace {

// The tween service: an engine module that advances tweens after the routines.
class TweenService final : public EngineModule {
 public:
  static TweenService& Get() {
    static TweenService s;
    Engine* e = Engine::current();
    const uint64_t id = e ? e->id() : 0;
    if (id != s.engineId_) {
      // A new engine (a new run or a test; it may sit where an old one was):
      // start from nothing.
      s.ReleaseAll();
      s.engine_ = e;
      s.engineId_ = id;
      if (e) e->AddModule(&s);
    }
    return s;
  }

  // Takes a free slot or grows the pool, resets the slot and lists it as active. A slot is in
  // either free_ or active_. The deque grows at its end, which leaves the addresses of existing
  // slots valid. The pool grows by 512, then 512, then 1024, doubling from there.
  Tween* New() {
    Tween* t;
    if (!free_.empty()) {
      t = free_.back();
      free_.pop_back();
    } else {
      // A run of new slots at once (as many as there are, at least 64), so
      // a burst of tweens does not allocate one slot at a time; the first run
      // (made as a scene starts its first tweens) is room for a whole stage's.
      const size_t grow = std::max<size_t>(pool_.empty() ? 512 : 64, pool_.size());
      free_.reserve(pool_.size() + grow);
      active_.reserve(pool_.size() + grow);
      for (size_t k = 0; k + 1 < grow; ++k) {
        pool_.emplace_back();
        free_.push_back(&pool_.back());
      }
      pool_.emplace_back();
      t = &pool_.back();
    }
    // A higher generation makes refs to the slot's previous tween stale. The points vector is
    // carried over the reset for its capacity, so a later shake in this slot may need no
    // allocation.
    const uint32_t gen = t->gen + 1;
    std::vector<glm::vec3> points = std::move(t->points);
    *t = Tween();
    points.clear();
    t->points = std::move(points);
    t->gen = gen;
    t->inUse = true;
    active_.push_back(t);
    return t;
  }

  void AfterRoutines() override {
    const float game = Time::deltaTime();
    const float real = Time::realDeltaTime();
    const size_t n = active_.size();  // tweens made during this pass start next frame
    for (size_t i = 0; i < n; ++i) {
      Tween* t = active_[i];
      // A child's time is set by its sequence; advancing it here as well would move it twice.
      if (!t || t->finished || t->parent) continue;
      Advance(t, t->realTime ? real : game);
    }
    // Release finished tweens (their refs now read inactive).
    size_t w = 0;
    // Compacts the list in place and keeps its order. Slots are released only here and on a change
    // of engine, so a tween killed from its own callback keeps its functions until that call has
    // returned.
    for (size_t r = 0; r < active_.size(); ++r) {
      Tween* t = active_[r];
      if (t->finished) {
        Release(t);
      } else {
        active_[w++] = t;
      }
    }
    active_.resize(w);
  }

  // The start value is read here, after the delay, so a tween that waits for another begins where
  // that one left the target. onStart runs after the capture: moving the target in it does not
  // change the start value.
  static void Start(Tween* t) {
    t->started = true;
    if (t->capture) t->capture();
    if (t->onStart) t->onStart();
  }

  // Evaluates the tween at its elapsed time.
  static void Apply(Tween* t) {
    if (t->isSequence) return;
    if (!t->apply) return;
    if (t->duration <= 0) {
      t->apply(Evaluate(t->ease, 1.f), std::max(0, t->loops - 1));
      return;
    }
    float e = t->elapsed;
    const float total = t->Total();
    int loop;
    float local;
    // The last loop is held at its end. With 2 loops of 0.5 s and e = 1, the division below would
    // give loop 2 and local 0, a jump back to the start.
    if (e >= total) {
      loop = t->loops - 1;
      local = 1.f;
    } else {
      // e = 1.25 with a duration of 0.5 gives loop 2 and local 0.5.
      loop = int(std::floor(e / t->duration));
      local = (e - float(loop) * t->duration) / t->duration;
    }
    float x = local;
    // Odd loops run backwards, so a yoyo of 2 loops finishes at its start value: loop 1, local 1,
    // x 0.
    if (t->loopType == LoopType::Yoyo && (loop % 2) == 1) x = 1.f - local;
    t->apply(Evaluate(t->ease, x), t->loopType == LoopType::Incremental ? loop : 0);
  }

  static bool Alive(Tween* t) { return !(t->tied && t->life.expired()); }

  void Advance(Tween* t, float dt) {
    // Tested before anything is called, because the tween's functions may refer to the owner that
    // is gone.
    if (!Alive(t)) {
      t->finished = true;
      return;
    }
    if (!t->started) {
      if (t->delayLeft > 0) {
        t->delayLeft -= dt;
        if (t->delayLeft > 0) return;
        // The part of the step beyond the delay is not lost: with 0.010 s left, a step of 0.016 s
        // puts the tween at 0.006 s.
        dt = -t->delayLeft;
        t->delayLeft = 0;
      }
      Start(t);
      // onStart may have killed this tween; nothing may be written after that.
      if (t->finished) return;
    }
    t->elapsed += dt;
    if (t->isSequence) {
      AdvanceSequence(t);
    } else {
      Apply(t);
    }
    if (t->finished) return;
    if (t->elapsed >= t->Total()) Complete(t);
  }

  // finished is set before the callback, so inside it the ref reads inactive and a kill returns at
  // once. The function is moved out first, so setting a new onComplete from the callback does not
  // replace the one that is running.
  static void Complete(Tween* t) {
    t->finished = true;
    if (t->onComplete) {
      auto fn = std::move(t->onComplete);
      t->onComplete = nullptr;
      fn();
    }
  }

  // Walks the items by index and copies what it needs before calling out: a
  // callback may append to this sequence (moving its items) or start tweens.
  void AdvanceSequence(Tween* s) {
    for (size_t i = 0; i < s->items.size(); ++i) {
      if (s->finished) return;
      // The small margin lets an item start when rounding leaves elapsed just short of its time.
      if (s->elapsed + 1e-7f < s->items[i].at) continue;
      if (s->items[i].callback) {
        if (!s->items[i].fired) {
          // Marked before the call: a callback that completes this sequence through Kill walks the
          // items again, and must not be fired a second time.
          s->items[i].fired = true;
          InlineFunction<void()> fn = s->items[i].callback;
          fn();
        }
        continue;
      }
      const float at = s->items[i].at;
      Tween* c = s->items[i].tween;
      // Both tests are needed: a released slot keeps its generation and its finished flag until it
      // is reused, and after that only the generation tells.
      if (!c || c->gen != s->items[i].gen || c->finished) continue;
      if (!Alive(c)) {
        c->finished = true;
        continue;
      }
      if (!c->started) {
        if (s->elapsed + 1e-7f < at + c->delay) continue;
        Start(c);
      }
      // Derived from the sequence's clock, not summed, so a child cannot drift. A child at 0.5
      // with delay 0.1 stands at 0.15 when the sequence is at 0.75. Its own realTime flag plays no
      // part.
      c->elapsed = std::min(s->elapsed - at - c->delay, c->Total());
      Apply(c);
      if (c->elapsed >= c->Total()) Complete(c);
    }
  }

  // Ends a tween early. With `complete` it jumps to its end and calls onComplete; without, the
  // target stays where it is and onComplete is not called.
  void Finish(Tween* t, bool complete) {
    if (t->finished) return;
    // A tween whose object is gone dies with it: nothing is written to the
    // freed target and nothing completes.
    if (!Alive(t)) complete = false;
    if (complete) {
      // A tween still waiting has no start value yet, and apply works from the captured one.
      if (!t->started) Start(t);
      if (t->isSequence) {
        t->elapsed = t->Total();
        AdvanceSequence(t);
      } else {
        t->elapsed = t->Total();
        Apply(t);
      }
      Complete(t);
    } else {
      t->finished = true;
    }
    // Children left over end with their sequence. AfterRoutines skips tweens that have a parent,
    // so they would otherwise keep their slots without ever moving.
    for (size_t i = 0; i < t->items.size(); ++i) {
      const SeqItem& it = t->items[i];
      if (it.tween && it.tween->gen == it.gen) it.tween->finished = true;
    }
  }

  // By index over the tweens that exist when the kill starts: a completion
  // may start tweens, which moves the list and is not part of this kill.
  int KillTarget(const void* target, bool complete) {
    int n = 0;
    const size_t count = active_.size();
    for (size_t i = 0; i < count; ++i) {
      Tween* t = active_[i];
      // Children are passed over, so a kill by target does not reach tweens inside a sequence;
      // kill the sequence through its ref instead.
      if (!t->finished && t->target == target && !t->parent) {
        Finish(t, complete);
        ++n;
      }
    }
    return n;
  }

  // A sequence counts as one tween, however many children it has.
  int Count() const {
    int n = 0;
    for (Tween* t : active_) n += (!t->finished && !t->parent) ? 1 : 0;
    return n;
  }

  // Marks children too and completes nothing: no end value is written and no onComplete runs. The
  // slots return to the pool at the end of the next pass.
  void KillAllTweens() {
    for (Tween* t : active_) t->finished = true;
  }

 private:
  // Clearing the functions destroys what they captured now, not when the slot is next used. gen
  // and finished stay as they are, since items of a sequence may still compare them.
  void Release(Tween* t) {
    t->inUse = false;
    t->capture = nullptr;
    t->apply = nullptr;
    t->getF = nullptr;
    t->setF = nullptr;
    t->getV = nullptr;
    t->setV = nullptr;
    t->getC = nullptr;
    t->setC = nullptr;
    t->onStart = t->onComplete = nullptr;
    t->items.clear();
    t->life.reset();
    free_.push_back(t);
  }
  void ReleaseAll() {
    for (Tween* t : active_) Release(t);
    active_.clear();
  }

  Engine* engine_ = nullptr;
  uint64_t engineId_ = 0;
  std::deque<Tween> pool_;
  std::vector<Tween*> free_;
  std::vector<Tween*> active_;
};

TweenRef Make(Tween* t) {
  return TweenRef(t, t->gen);
}

// What every maker starts with: a fresh tween of `duration` seconds on
// `target`, tied to `life` when that names an owner (a tied tween ends with
// its owner; an empty one leaves the tween free).
Tween* NewTween(float duration, const void* target, tw::Life life) {
  Tween* t = TweenService::Get().New();
  t->duration = duration;
  t->target = target;
  // An empty life and one whose owner is gone both read as expired; owner_before tells them apart,
  // as only an empty one is equivalent to Life{}. A tween made for an owner already gone is
  // therefore tied and ends at its first advance. This must come before life is moved from.
  t->tied = !life.expired() || life.owner_before(tw::Life{}) || tw::Life{}.owner_before(life);
  t->life = std::move(life);
  return t;
}

template <class T>
T Lerp(const T& a, const T& b, float e) {
  return a + (b - a) * e;
}

// A driven value in and out of the slot's state.
glm::vec4 Pack(float v) {
  return glm::vec4(v, 0, 0, 0);
}
glm::vec4 Pack(glm::vec3 v) {
  return glm::vec4(v, 0);
}
glm::vec4 Pack(Color c) {
  return glm::vec4(c.r, c.g, c.b, c.a);
}
template <class T>
T Unpack(const glm::vec4& v);
template <>
float Unpack<float>(const glm::vec4& v) {
  return v.x;
}
template <>
glm::vec3 Unpack<glm::vec3>(const glm::vec4& v) {
  return glm::vec3(v);
}
template <>
Color Unpack<Color>(const glm::vec4& v) {
  return Color(v.x, v.y, v.z, v.w);
}
// The unnamed pointer only selects the overload, and so the slot's function, by type. It is not
// read, and callers pass null.
InlineFunction<float()>& Getter(Tween* t, float*) {
  return t->getF;
}
InlineFunction<glm::vec3()>& Getter(Tween* t, glm::vec3*) {
  return t->getV;
}
InlineFunction<Color()>& Getter(Tween* t, Color*) {
  return t->getC;
}
InlineFunction<void(float)>& Setter(Tween* t, float*) {
  return t->setF;
}
InlineFunction<void(glm::vec3)>& Setter(Tween* t, glm::vec3*) {
  return t->setV;
}
InlineFunction<void(Color)>& Setter(Tween* t, Color*) {
  return t->setC;
}

// Builds the tween behind the three To overloads. The lambdas capture just the slot's address;
// getter, setter and end value live in the slot, packed into a vec4 whatever the type.
template <class T>
TweenRef MakeValueTween(InlineFunction<T()> get, InlineFunction<void(T)> set, T end, float duration,
                        tw::Life life, const void* target) {
  Tween* t = NewTween(duration, target, std::move(life));
  Getter(t, (T*)nullptr) = std::move(get);
  Setter(t, (T*)nullptr) = std::move(set);
  t->s1 = Pack(end);
  t->capture = [t] { t->s0 = Pack(Getter(t, (T*)nullptr)()); };
  t->apply = [t](float e, int loop) {
    const T start = Unpack<T>(t->s0);
    const T delta = Unpack<T>(t->s1) - start;
    // Whole loops add whole deltas for an Incremental tween: start 0, end 2, loop 2 and e 0.5
    // write 0 + 2 * 2.5 = 5.
    Setter(t, (T*)nullptr)(start + delta * (float(loop) + e));
  };
  return Make(t);
}

}  // namespace

// ---------------------------------------------------------------------------

Tween* TweenRef::get() const {
  // Gives null once the slot is released or reused, which turns the setters below into no-ops that
  // can still be chained. A finished tween resolves until its release, so active() tests finished
  // as well.
  return (t_ && t_->inUse && t_->gen == gen_) ? t_ : nullptr;
}
bool TweenRef::active() const {
  Tween* t = get();
  return t && !t->finished;
}
TweenRef& TweenRef::SetEase(Ease e) {
  if (Tween* t = get()) t->ease = e;
  return *this;
}
TweenRef& TweenRef::SetDelay(float s) {
  // Both are set because they have different readers: Advance counts delayLeft down, while a
  // sequence adds delay to the child's place.
  if (Tween* t = get()) t->delay = t->delayLeft = std::max(0.f, s);
  return *this;
}
TweenRef& TweenRef::SetLoops(int count, LoopType type) {
  if (Tween* t = get()) {
    // 0 loops would make the total 0 and end the tween at its first step, so it counts as 1.
    t->loops = count == 0 ? 1 : count;
    t->loopType = type;
  }
  return *this;
}
TweenRef& TweenRef::SetRealTime(bool real) {
  if (Tween* t = get()) t->realTime = real;
  return *this;
}
TweenRef& TweenRef::OnStart(InlineFunction<void()> fn) {
  if (Tween* t = get()) t->onStart = std::move(fn);
  return *this;
}
TweenRef& TweenRef::OnComplete(InlineFunction<void()> fn) {
  if (Tween* t = get()) t->onComplete = std::move(fn);
  return *this;
}
void TweenRef::Kill(bool complete) {
  if (Tween* t = get()) TweenService::Get().Finish(t, complete);
}

// Places a child at `at` seconds and stretches the sequence to cover it. The child's delay,
// duration and loops are read now, so set them before adding it; later changes do not move the
// cursor or the sequence's end.
TweenRef& TweenRef::Insert(float at, TweenRef child) {
  Tween* s = get();
  Tween* c = child.get();
  if (!s || !s->isSequence || !c || c == s) return *this;
  c->parent = s;
  s->items.push_back(SeqItem{at, c, c->gen, nullptr, false});
  s->lastStart = at;
  s->cursor = std::max(s->cursor, at + c->delay + c->Total());
  s->duration = std::max(s->duration, s->cursor);
  return *this;
}
TweenRef& TweenRef::Append(TweenRef child) {
  Tween* s = get();
  if (!s) return *this;
  return Insert(s->cursor, child);
}
// Starts the child together with the one added last. Append 0.5 s, then Join 0.8 s: both start at
// 0, the cursor goes to 0.8, and the next Append starts there.
TweenRef& TweenRef::Join(TweenRef child) {
  Tween* s = get();
  if (!s) return *this;
  return Insert(s->lastStart, child);
}
TweenRef& TweenRef::AppendInterval(float seconds) {
  if (Tween* s = get()) {
    s->cursor += std::max(0.f, seconds);
    // Raising the duration makes an interval at the end hold back the sequence's completion.
    s->duration = std::max(s->duration, s->cursor);
  }
  return *this;
}
TweenRef& TweenRef::AppendCallback(InlineFunction<void()> fn) {
  // The cursor stays, so what is appended next starts at the same time as the callback.
  if (Tween* s = get()) s->items.push_back(SeqItem{s->cursor, nullptr, 0, std::move(fn), false});
  return *this;
}

namespace tw {

TweenRef To(InlineFunction<float()> get, InlineFunction<void(float)> set, float end, float duration,
            Life life, const void* target) {
  return MakeValueTween<float>(std::move(get), std::move(set), end, duration, std::move(life),
                               target);
}
TweenRef To(InlineFunction<glm::vec3()> get, InlineFunction<void(glm::vec3)> set, glm::vec3 end,
            float duration, Life life, const void* target) {
  return MakeValueTween<glm::vec3>(std::move(get), std::move(set), end, duration, std::move(life),
                                   target);
}
TweenRef To(InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color end, float duration,
            Life life, const void* target) {
  return MakeValueTween<Color>(std::move(get), std::move(set), end, duration, std::move(life),
                               target);
}

TweenRef BlendableColor(InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color end,
                        float duration, Life life, const void* target) {
  Tween* t = NewTween(duration, target, std::move(life));
  // s0: the whole change; s1: the end; q0.w: the eased fraction already added.
  t->getC = std::move(get);
  t->setC = std::move(set);
  t->s1 = Pack(end);
  t->capture = [t] {
    t->s0 = Pack(Unpack<Color>(t->s1) - t->getC());
    t->q0.w = 0;
  };
  t->apply = [t](float e, int) {
    t->setC(t->getC() + Unpack<Color>(t->s0) * (e - t->q0.w));
    t->q0.w = e;
  };
  return Make(t);
}

// The transform's address is the target, so Kill(&transform) finds the tween. The object's life
// ties it, which keeps the reference held by the lambdas from being used after the object is gone.
static TweenRef ForTransform(Transform& tr, InlineFunction<glm::vec3()> get,
                             InlineFunction<void(glm::vec3)> set, glm::vec3 end, float duration) {
  return To(std::move(get), std::move(set), end, duration, tr.object().life(), &tr);
}

TweenRef Move(Transform& t, glm::vec3 end, float d) {
  return ForTransform(
      t, [&t] { return t.position(); }, [&t](glm::vec3 v) { t.SetPosition(v); }, end, d);
}
TweenRef LocalMove(Transform& t, glm::vec3 end, float d) {
  return ForTransform(
      t, [&t] { return t.localPosition(); }, [&t](glm::vec3 v) { t.SetLocalPosition(v); }, end, d);
}
// One axis of a position: world or local.
static TweenRef AxisMove(Transform& t, int axis, bool local, float end, float d) {
  return To([&t, axis, local] { return (local ? t.localPosition() : t.position())[axis]; },
            [&t, axis, local](float v) {
              // The position is read again on each step and only one axis replaced, so MoveX and
              // MoveY can run together on one transform.
              glm::vec3 p = local ? t.localPosition() : t.position();
              p[axis] = v;
              if (local) {
                t.SetLocalPosition(p);
              } else {
                t.SetPosition(p);
              }
            },
            end, d, t.object().life(), &t);
}

TweenRef MoveX(Transform& t, float end, float d) {
  return AxisMove(t, 0, false, end, d);
}
TweenRef MoveY(Transform& t, float end, float d) {
  return AxisMove(t, 1, false, end, d);
}
TweenRef LocalMoveY(Transform& t, float end, float d) {
  return AxisMove(t, 1, true, end, d);
}
TweenRef Scale(Transform& t, glm::vec3 end, float d) {
  return ForTransform(
      t, [&t] { return t.localScale(); }, [&t](glm::vec3 v) { t.SetLocalScale(v); }, end, d);
}
TweenRef Scale(Transform& t, float end, float d) {
  return Scale(t, glm::vec3(end), d);
}
TweenRef ScaleY(Transform& t, float end, float d) {
  return To([&t] { return t.localScale().y; },
            [&t](float v) {
              glm::vec3 s = t.localScale();
              s.y = v;
              t.SetLocalScale(s);
            },
            end, d, t.object().life(), &t);
}

namespace {

// A turn of the world or the local rotation: `Space` reads and writes the
// one it stands for, as a quaternion and as Euler angles.
template <typename Space>
TweenRef MakeRotate(Transform& t, glm::vec3 endEuler, float d, RotateMode mode) {
  Tween* tw = NewTween(d, &t, t.object().life());
  // Fast blends two quaternions and ignores the loop index, so whole turns in endEuler are lost.
  // The other branch blends the angles themselves: from 0 to 720 degrees, e = 0.5 gives 360, and
  // Incremental loops keep turning.
  if (mode == RotateMode::Fast) {
    tw->q1 = QuatFromEuler(endEuler);
    tw->capture = [tw, &t] { tw->q0 = Space::Get(t); };
    tw->apply = [tw, &t](float e, int) { Space::Set(t, pmath::Slerp(tw->q0, tw->q1, e)); };
  } else {
    tw->s1 = glm::vec4(endEuler, 0);
    tw->capture = [tw, &t] { tw->s0 = glm::vec4(Space::GetEuler(t), 0); };
    tw->apply = [tw, &t](float e, int loop) {
      const glm::vec3 delta = glm::vec3(tw->s1 - tw->s0);
      Space::SetEuler(t, glm::vec3(tw->s0) + delta * (float(loop) + e));
    };
  }
  return Make(tw);
}

struct WorldRotation {
  static glm::quat Get(Transform& t) { return t.rotation(); }
  static void Set(Transform& t, glm::quat q) { t.SetRotation(q); }
  static glm::vec3 GetEuler(Transform& t) { return t.eulerAngles(); }
  static void SetEuler(Transform& t, glm::vec3 e) { t.SetEulerAngles(e); }
};

struct LocalRotation {
  static glm::quat Get(Transform& t) { return t.localRotation(); }
  static void Set(Transform& t, glm::quat q) { t.SetLocalRotation(q); }
  static glm::vec3 GetEuler(Transform& t) { return t.localEulerAngles(); }
  static void SetEuler(Transform& t, glm::vec3 e) { t.SetLocalEulerAngles(e); }
};

}  // namespace

TweenRef Rotate(Transform& t, glm::vec3 endEuler, float d, RotateMode mode) {
  return MakeRotate<WorldRotation>(t, endEuler, d, mode);
}

TweenRef LocalRotate(Transform& t, glm::vec3 endEuler, float d, RotateMode mode) {
  return MakeRotate<LocalRotation>(t, endEuler, d, mode);
}

TweenRef Jump(Transform& t, glm::vec3 end, float power, int numJumps, float d) {
  Tween* tw = NewTween(d, &t, t.object().life());
  // Overrides the OutQuad default, so the hops take equal time unless the caller sets an ease.
  tw->ease = Ease::Linear;
  const int jumps = std::max(1, numJumps);
  // s0: the start; s1: the end and the hop height; q0.x: the number of hops.
  tw->s1 = glm::vec4(end, power);
  tw->q0.x = float(jumps);
  tw->capture = [tw, &t] { tw->s0 = glm::vec4(t.position(), 0); };
  tw->apply = [tw, &t](float e, int) {
    const glm::vec3 start(tw->s0), to(tw->s1);
    glm::vec3 p = start + (to - start) * e;
    // hop runs from 0 to 1 within each hop and 4 * hop * (1 - hop) is a parabola that peaks at 1.
    // With 2 hops, e = 0.25 gives hop 0.5 and lifts the object by the full power.
    const float hop = std::fmod(e * tw->q0.x, 1.f);
    const float h = (e >= 1.f) ? 0.f : 4.f * hop * (1.f - hop);
    p.y += tw->s1.w * h;
    t.SetPosition(p);
  };
  return Make(tw);
}

TweenRef ShakePosition(Transform& t, float d, glm::vec3 strength, int vibrato, float randomness,
                       bool fadeOut) {
  Tween* tw = NewTween(d, &t, t.object().life());
  tw->ease = Ease::Linear;
  std::vector<glm::vec3>& points = tw->points;
  // Way points: `vibrato` a second, each turned away from the last by up to
  // `randomness` degrees, shrinking towards the end when fading; the last is
  // the start, so the shake ends where it began.
  const int n = std::max(2, int(std::round(float(std::max(1, vibrato)) * d)));
  // The random numbers are drawn when the tween is made, not when it starts, so every loop replays
  // the same path.
  RandomStream& rng = Random::Stream("effects");
  float angle = rng.Float(0.f, 360.f);
  for (int i = 0; i < n; ++i) {
    const float k = fadeOut ? 1.f - float(i) / float(n) : 1.f;
    // The half turn throws each point to roughly the opposite side of the last one.
    angle += 180.f + rng.Float(-randomness, randomness);
    const float a = glm::radians(angle);
    const float b = glm::radians(rng.Float(-randomness, randomness));
    glm::vec3 dir(pmath::Cos(a) * pmath::Cos(b), pmath::Sin(a) * pmath::Cos(b), pmath::Sin(b));
    points.push_back(dir * strength * k);
  }
  points.push_back(glm::vec3(0));
  tw->capture = [tw, &t] { tw->s0 = glm::vec4(t.localPosition(), 0); };
  tw->apply = [tw, &t](float e, int) {
    const std::vector<glm::vec3>& pts = tw->points;
    const float x = e * float(pts.size() - 1);
    // Picks the piece between two points: with 6 points, e = 0.5 gives x = 2.5, halfway from point
    // 2 to 3. The limit keeps i + 1 inside the list at e = 1.
    const size_t i = std::min(pts.size() - 2, size_t(x));
    const float f = x - float(i);
    const glm::vec3 off = pts[i] + (pts[i + 1] - pts[i]) * f;
    // The first point is not zero, so the first piece is scaled by f: the shake leaves the rest
    // position without a jump and meets point 1 in full.
    t.SetLocalPosition(glm::vec3(tw->s0) + (i == 0 ? off * f : off));
  };
  return Make(tw);
}

// Starts empty with duration 0 and no owner or target. Add the children before the next pass,
// since an empty sequence completes at its first advance.
TweenRef Sequence() {
  Tween* t = TweenService::Get().New();
  t->isSequence = true;
  t->ease = Ease::Linear;
  return Make(t);
}

int Kill(const void* target, bool complete) {
  return TweenService::Get().KillTarget(target, complete);
}
int activeCount() {
  return TweenService::Get().Count();
}
void KillAll() {
  TweenService::Get().KillAllTweens();
}

}  // namespace tw

}  // namespace md
