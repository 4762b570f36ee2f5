/*
 * Walks the object tree under each canvas to draw it, to find what the pointer is over and to list
 * what is shown. These walks share one routine that hands matrix, rectangle, alpha, group flags
 * and scissor from parent to child, so drawing and hit testing agree on where things are. Get()
 * attaches the system to the current engine and hooks it into input and renderer. BeginFrame then
 * turns presses and releases into button clicks, and EndFrame settles the rectangles when no
 * graphics are ready. Canvases are held as raw pointers, so one must be removed before it is
 * destroyed.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/input/input.h"
#include "engine/render/draw_list.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"

namespace md {

namespace {

// Syncs first, so that a change to anchoredPosition reaches the local position before it is read.
// The product scales, then rotates, then moves, with the pivot as origin.
glm::mat4 LocalMatrix(RectTransform* rt) {
  rt->Sync();
  const Transform& t = rt->transform();
  return glm::translate(glm::mat4(1), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
         glm::scale(glm::mat4(1), t.localScale());
}

// A rectangle of the element's space with texture coordinates, cut at
// `clipX` (the right edge of a filled image).
void EmitRect(DrawList& list, const glm::mat4& m, glm::vec2 a, glm::vec2 b, glm::vec2 ua,
              glm::vec2 ub, uint32_t color, Texture* tex, QuadMode mode, float clipX) {
  // Empty or inverted rectangles add nothing, so nine-slice cells of zero width or height cost no
  // quad.
  if (b.x <= a.x || b.y <= a.y || a.x >= clipX) return;
  if (b.x > clipX) {
    // Cuts the texture in the same proportion as the quad, so the picture is cropped and not
    // squeezed. A quad from 0 to 10 with u from 0 to 1 and clipX 4 ends at u 0.4. This must come
    // before b.x is overwritten.
    ub.x = ua.x + (ub.x - ua.x) * (clipX - a.x) / (b.x - a.x);
    b.x = clipX;
  }
  auto P = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0, 1)); };
  const glm::vec3 q[4] = {P(a.x, a.y), P(b.x, a.y), P(b.x, b.y), P(a.x, b.y)};
  const glm::vec2 uv[4] = {{ua.x, ua.y}, {ub.x, ua.y}, {ub.x, ub.y}, {ua.x, ub.y}};
  list.Quad(q, uv, color, tex, mode);
}

void EmitImage(DrawList& list, const Image& img, const glm::mat4& m, glm::vec2 lo, glm::vec2 size,
               Color c) {
  const Sprite* sp = img.sprite;
  Texture* tex = sp ? sp->texture : nullptr;
  const QuadMode mode = tex ? QuadMode::Sprite : QuadMode::Solid;
  const uint32_t col = PackColor(c);
  const glm::vec4 uv = sp ? sp->uv : glm::vec4(0, 0, 1, 1);
  const bool filled = img.type == "Filled";
  // An unfilled image gets a cut one unit past its right edge, which trims nothing. With lo.x -50
  // and width 100, a fillAmount of 0.25 cuts at -25.
  const float clipX =
      filled ? lo.x + size.x * std::clamp(img.fillAmount, 0.f, 1.f) : lo.x + size.x + 1;
  const bool sliced =
      sp && sp->sliced() && (img.type == "Sliced" || img.type == "Auto" || img.type == "Filled");
  if (!sliced) {
    glm::vec2 a = lo, b = lo + size;
    if (img.preserveAspect && sp && sp->size.x > 0 && sp->size.y > 0) {
      // Fits the largest rectangle of the sprite's shape into the element and centres it. A 200 x
      // 100 sprite in a 100 x 100 element has want 2 and have 1, so the height becomes 50, with 25
      // free above and below.
      const float want = sp->size.x / sp->size.y, have = size.x / std::max(1e-6f, size.y);
      glm::vec2 s = size;
      if (have > want)
        s.x = size.y * want;
      else
        s.y = size.x / want;
      a = lo + (size - s) * 0.5f;
      b = a + s;
    }
    EmitRect(list, m, a, b, {uv.x, uv.y}, {uv.z, uv.w}, col, tex, mode, clipX);
    return;
  }
  // Nine slices: the corners keep their size, the edges and the middle stretch.
  glm::vec4 bd = sp->border * img.borderScale;  // left, bottom, right, top in element units
  // Borders too large for the element shrink together until they just meet, so opposite corners
  // don't overlap. Borders of 30 and 30 in a width of 40 scale by 2/3 to 20 each, which leaves no
  // middle column.
  const float sx = bd.x + bd.z > size.x ? size.x / (bd.x + bd.z) : 1.f;
  const float sy = bd.y + bd.w > size.y ? size.y / (bd.y + bd.w) : 1.f;
  bd.x *= sx, bd.z *= sx, bd.y *= sy, bd.w *= sy;
  const float tw = tex ? float(tex->width()) : 1.f, th = tex ? float(tex->height()) : 1.f;
  // Uses the sprite's own border, not bd: borderScale and the shrinking change how large a corner
  // is drawn, not which part of the texture it shows.
  const glm::vec4 ub = sp->border / glm::vec4(tw, th, tw, th);
  const float xs[4] = {lo.x, lo.x + bd.x, lo.x + size.x - bd.z, lo.x + size.x};
  const float ys[4] = {lo.y, lo.y + bd.y, lo.y + size.y - bd.w, lo.y + size.y};
  const float us[4] = {uv.x, uv.x + ub.x, uv.z - ub.z, uv.z};
  const float vs[4] = {uv.y, uv.y + ub.y, uv.w - ub.w, uv.w};
  // The cut is one x for all nine cells, so a filled image loses the columns right of it and has
  // the one it crosses trimmed.
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i)
      EmitRect(list, m, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]},
               {us[i + 1], vs[j + 1]}, col, tex, mode, clipX);
  }
}

// The pixel rectangle covering a transformed rectangle (for masks).
glm::ivec4 ScreenBounds(const glm::mat4& m, glm::vec2 lo, glm::vec2 size) {
  // Starts inside out, so the first corner sets both ends. All four corners are needed, since
  // rotation can make any of them the outermost.
  glm::vec2 mn(1e9f), mx(-1e9f);
  for (glm::vec2 c : {lo, lo + glm::vec2(size.x, 0), lo + size, lo + glm::vec2(0, size.y)}) {
    const glm::vec2 p(m * glm::vec4(c, 0, 1));
    mn = glm::min(mn, p);
    mx = glm::max(mx, p);
  }
  // Rounds outward, so pixels that are only partly covered stay in: edges at 10.3 and 19.2 give x
  // 10 and width 10.
  const int x0 = int(std::floor(mn.x)), y0 = int(std::floor(mn.y));
  return {x0, y0, std::max(0, int(std::ceil(mx.x)) - x0), std::max(0, int(std::ceil(mx.y)) - y0)};
}

// The box around a transformed rectangle, in the matrix's units.
struct ScreenBox {
  glm::vec2 min, max;
};
ScreenBox BoxOf(const glm::mat4& m, glm::vec2 lo, glm::vec2 size) {
  ScreenBox b{glm::vec2(1e9f), glm::vec2(-1e9f)};
  for (glm::vec2 c : {lo, lo + glm::vec2(size.x, 0), lo + size, lo + glm::vec2(0, size.y)}) {
    const glm::vec2 p(m * glm::vec4(c, 0, 1));
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

// A negative width means no scissor, so the other rectangle is returned unchanged. Masks that
// don't overlap give a size of zero, which stays distinct from that marker. The x ranges 0 to 100
// and 80 to 200 give x 80 and width 20.
glm::ivec4 Intersect(const glm::ivec4& a, const glm::ivec4& b) {
  if (a.z < 0) return b;
  if (b.z < 0) return a;
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Walks a canvas in drawing order, calling `visit` for every active
// element with its matrix (element space to screen or world), rectangle,
// accumulated alpha and the state of the groups above it.
struct VisitState {
  glm::mat4 m;
  glm::vec2 lo, size;
  float alpha;
  bool interactable, blocks;
  glm::ivec4 scissor;
};

// Each object works on a copy of its parent's state, so changes reach its descendants but not its
// siblings. Parents are visited before children, which puts children on top when drawn. An
// inactive object ends its whole branch. `screen` is false for world canvases, whose matrices
// don't lead to pixels, so masks are not applied there.
template <class Fn>
void Walk(Object* o, const VisitState& parent, Fn& visit, bool screen) {
  if (!o->activeInHierarchy()) return;
  VisitState s = parent;
  if (CanvasGroup* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
    // Alpha multiplies down the tree: two nested groups at 0.5 give 0.25. The flags can only be
    // switched off, so an inner group can't undo a false from above.
    s.alpha *= std::clamp(g->alpha, 0.f, 1.f);
    s.interactable = s.interactable && g->interactable;
    s.blocks = s.blocks && g->blocksRaycasts;
  }
  if (RectTransform* rt = o->GetComponent<RectTransform>()) {
    s.m = parent.m * LocalMatrix(rt);
    s.size = rt->size();
    s.lo = -rt->pivot * s.size;
  }
  // Changes the matrix but not the rectangle, so the button and everything below it scale about
  // its pivot, and hit tests see the scaled shape too.
  if (Button* b = o->GetComponent<Button>(); b && b->pressed() && b->pressedScale != 1.f)
    s.m = s.m * glm::scale(glm::mat4(1), glm::vec3(b->pressedScale, b->pressedScale, 1));
  visit(o, s);
  // Applied after the visit, so a mask limits the object's children but not its own graphics.
  if (screen && o->GetComponent<RectMask>())
    s.scissor = Intersect(s.scissor, ScreenBounds(s.m, s.lo, s.size));
  for (auto& ch : o->children()) Walk(ch.get(), s, visit, screen);
}

// The part of a walk that changes anything: each active element's rectangle
// placing its transform, in the walk's order.
void Settle(Object* o) {
  if (!o->activeInHierarchy()) return;
  if (RectTransform* rt = o->GetComponent<RectTransform>()) rt->Sync();
  for (auto& ch : o->children()) Settle(ch.get());
}

// Walks start at the canvas's children, so a CanvasGroup on the canvas itself has to be folded in
// here. The rectangle is centred on the origin: a 1080 x 1920 canvas has its lower corner at
// (-540, -960).
VisitState RootState(Canvas* c) {
  VisitState s;
  s.m = c->CanvasToScreenOrWorld();
  s.size = c->size();
  s.lo = -0.5f * s.size;
  s.alpha = 1;
  s.interactable = s.blocks = true;
  s.scissor = {0, 0, -1, -1};
  if (CanvasGroup* g = c->gameObject()->GetComponent<CanvasGroup>(); g && g->enabled()) {
    s.alpha = std::clamp(g->alpha, 0.f, 1.f);
    s.interactable = g->interactable;
    s.blocks = g->blocksRaycasts;
  }
  return s;
}

void DrawCanvas(Canvas* c, DrawList& list, bool screen) {
  auto visit = [&](Object* o, const VisitState& s) {
    // Set for each element, since the one drawn before may have been under a different mask.
    list.scissor = s.scissor;
    const Button* btn = o->GetComponent<Button>();
    const bool pressed = btn && btn->pressed();
    for (auto& comp : o->components()) {
      if (!comp->enabled()) continue;
      if (auto* img = dynamic_cast<Image*>(comp.get())) {
        Color col = img->color;
        // The tint leaves alpha alone and reaches only images on the button's own object, not
        // those on its children.
        if (pressed)
          col = Color(col.r * btn->pressedColor.r, col.g * btn->pressedColor.g,
                      col.b * btn->pressedColor.b, col.a);
        col.a *= s.alpha;
        if (col.a > 0.001f) EmitImage(list, *img, s.m, s.lo, s.size, col);
      } else if (auto* txt = dynamic_cast<Text*>(comp.get())) {
        if (txt->text.empty()) continue;
        TextStyle st = txt->style();
        st.color.a *= s.alpha;
        st.outlineColor.a *= s.alpha;
        // Only the fill's alpha decides this, so a text with a transparent fill shows no outline
        // either.
        if (st.color.a <= 0.001f) continue;
        EmitText(list, FontLibrary::Get().Find(txt->font), txt->text, st, s.lo, s.size, s.m);
      }
    }
  };
  VisitState root = RootState(c);
  for (auto& ch : c->gameObject()->children()) Walk(ch.get(), root, visit, screen);
  // Leaves no mask behind for whatever is added to the list next.
  list.scissor = {0, 0, -1, -1};
}

// An enabled button takes the pointer even when its object has no graphic, or one with
// raycastTarget off.
bool TakesPointer(Object* o) {
  for (auto& comp : o->components()) {
    if (!comp->enabled()) continue;
    if (auto* g = dynamic_cast<Graphic*>(comp.get()); g && g->raycastTarget) return true;
    if (dynamic_cast<Button*>(comp.get())) return true;
  }
  return false;
}

}  // namespace

// Returns the one instance, left unattached while there is no engine. A frame count below the last
// one seen reveals a new run even if the new engine has the same address as the old.
UiSystem& UiSystem::Get() {
  static UiSystem s;
  Engine* e = Engine::current();
  // A new engine (a new run, or the next test) starts from nothing.
  if (e && (e != s.engine_ || e->frameCount() < s.lastFrame_))
    s.Attach(e);
  else if (e)
    e->AddModule(&s);
  return s;
}

namespace {
// What a tap may land on, found element by element; reused from tap to tap,
// with room made when the system attaches (an end screen holds more
// elements than the play screen, and its first tap must not grow the list).
struct Candidate {
  Object* o;
  glm::mat4 m;
  glm::vec2 lo, size;
  bool interactable;
  glm::ivec4 scissor;
};
// HitTest clears and refills this one list for each canvas, so a visit must not start another hit
// test.
std::vector<Candidate>& Candidates() {
  static std::vector<Candidate> found = [] {
    std::vector<Candidate> v;
    v.reserve(512);
    return v;
  }();
  return found;
}
}  // namespace

void UiSystem::Attach(Engine* e) {
  Candidates();
  engine_ = e;
  lastFrame_ = 0;
  // A button held under the former engine must not be clicked in this one.
  pressed_ = nullptr;
  // Input first: the buttons read the pointer state it latches.
  Input::Attach();
  e->AddModule(this);
  Input::SetUiHitTest([](const glm::vec2& p) { return UiSystem::Get().IsOverUi(p); });
  // The flag outlives a change of engine, so the passes are added once. They call Get() when they
  // run and so follow whichever engine is current then.
  if (!passesAdded_) {
    passesAdded_ = true;
    Renderer::Get().AddScreenPass(100, [](DrawList& list) { UiSystem::Get().DrawScreen(list); });
    Renderer::Get().AddWorldPass(
        [](DrawList& list, const Camera&) { UiSystem::Get().DrawWorld(list); });
  }
}

// Adding a canvas again has no effect, so it isn't drawn twice. Among equal sorting orders, the
// canvas added first is drawn first, below the others.
void UiSystem::AddCanvas(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

void UiSystem::RemoveCanvas(Canvas* c) {
  canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
}

// Returns a shared buffer that the next call refills, so callers must not keep it or call this
// again while looping over it.
const std::vector<Canvas*>& UiSystem::SortedCanvases() const {
  sorted_.assign(canvases_.begin(), canvases_.end());
  // Insertion sort: stable like std::stable_sort, without its scratch buffer,
  // and quick for the handful of canvases a scene has.
  for (size_t i = 1; i < sorted_.size(); ++i) {
    Canvas* c = sorted_[i];
    size_t j = i;
    // The strict comparison keeps equal orders in the sequence they were added: 2, 0, 2, 1 becomes
    // 0, 1, 2, 2.
    for (; j > 0 && sorted_[j - 1]->sortingOrder > c->sortingOrder; --j)
      sorted_[j] = sorted_[j - 1];
    sorted_[j] = c;
  }
  return sorted_;
}

// Finds the topmost element under the pixel and the button it belongs to. An element without a
// usable button still fills hit.element, and so blocks what lies below it.
UiSystem::Hit UiSystem::HitTest(const glm::vec2& px) {
  Hit hit;
  const std::vector<Canvas*>& cs = SortedCanvases();
  // Topmost first: canvases from the highest sorting order, elements from
  // the last drawn.
  for (auto it = cs.rbegin(); it != cs.rend() && !hit.element; ++it) {
    Canvas* c = *it;
    if (c->worldSpace()) continue;
    std::vector<Candidate>& found = Candidates();
    found.clear();
    auto visit = [&](Object* o, const VisitState& s) {
      if (s.blocks && TakesPointer(o))
        found.push_back({o, s.m, s.lo, s.size, s.interactable, s.scissor});
    };
    VisitState root = RootState(c);
    for (auto& ch : c->gameObject()->children()) Walk(ch.get(), root, visit, true);
    for (auto f = found.rbegin(); f != found.rend(); ++f) {
      // A part cut away by a mask can't be hit, and the search goes on to what lies beneath.
      if (f->scissor.z >= 0 &&
          (px.x < f->scissor.x || px.y < f->scissor.y || px.x > f->scissor.x + f->scissor.z ||
           px.y > f->scissor.y + f->scissor.w))
        continue;
      // Takes the pixel back into element space, where even a rotated element is a plain upright
      // rectangle.
      const glm::vec4 p = glm::inverse(f->m) * glm::vec4(px, 0, 1);
      if (p.x < f->lo.x || p.y < f->lo.y || p.x > f->lo.x + f->size.x || p.y > f->lo.y + f->size.y)
        continue;
      hit.element = f->o;
      // Looks upward, so touching a label or icon presses the button around it. The nearest
      // enabled button settles the matter: if it isn't interactable, the press is not passed to
      // one further up.
      for (Object* o = f->o; o && o != c->gameObject(); o = o->parent()) {
        if (Button* b = o->GetComponent<Button>(); b && b->enabled()) {
          if (b->interactable && f->interactable) hit.button = b;
          break;
        }
      }
      break;
    }
  }
  return hit;
}

void UiSystem::BeginFrame() {
  lastFrame_ = engine_ ? engine_->frameCount() : 0;
  // The press is handled before the release, so a tap that starts and ends within one frame still
  // clicks.
  if (Input::GetPointerDown()) {
    const Hit h = HitTest(Input::pointerPosition());
    pressed_ = h.button;
    // pressed_ is a raw pointer, so this weak one is what tells on release whether the button
    // still exists.
    pressedLife_ = pressed_ ? pressed_->life() : std::weak_ptr<void>();
    if (pressed_) pressed_->pressed_ = true;
  }
  if (Input::GetPointerUp()) {
    Button* b = pressedLife_.expired() ? nullptr : pressed_;
    // Forgotten before the callbacks run, so none of them finds this press still under way.
    pressed_ = nullptr;
    pressedLife_.reset();
    if (b) {
      b->pressed_ = false;
      // The release must land on the button that was pressed, so sliding off before letting go
      // cancels the tap.
      if (b->isActiveAndEnabled() && HitTest(Input::pointerPosition()).button == b) {
        if (onButtonTap_) onButtonTap_(*b);
        b->Click();
      }
    }
  }
}

void UiSystem::EndFrame() {
  // Without a renderer nothing draws, but rectangles and transforms still
  // settle once per frame as they do when drawn.
  // Settling is each active element's rectangle placing its transform, top
  // down as a drawing walk reaches them; matrices, groups and masks only
  // matter to a drawing.
  if (Renderer::Get().graphicsReady()) return;
  for (Canvas* c : canvases_)
    for (auto& ch : c->gameObject()->children()) Settle(ch.get());
}

// Lists enabled images, buttons and non-empty texts of the screen canvases in drawing order. The
// scissor is recorded but not applied to the boxes, and transparent entries are listed too. The
// walk syncs rectangles, so calling this can move transforms.
std::vector<UiSystem::Shown> UiSystem::Inspect() {
  std::vector<Shown> out;
  DrawList scratch;
  for (Canvas* c : SortedCanvases()) {
    if (c->worldSpace()) continue;
    auto visit = [&](Object* o, const VisitState& s) {
      const ScreenBox box = BoxOf(s.m, s.lo, s.size);
      for (auto& comp : o->components()) {
        if (!comp->enabled()) continue;
        Shown e;
        e.object = o;
        e.scissor = s.scissor;
        if (auto* img = dynamic_cast<Image*>(comp.get())) {
          e.kind = Shown::Kind::Image;
          e.alpha = img->color.a * s.alpha;
          e.min = box.min;
          e.max = box.max;
        } else if (auto* txt = dynamic_cast<Text*>(comp.get())) {
          if (txt->text.empty()) continue;
          e.kind = Shown::Kind::Text;
          e.alpha = txt->color.a * s.alpha;
          // Lays the text out for real and measures its vertices, since wrapping and best fit
          // decide how much room it takes.
          scratch.Clear();
          Font* font = FontLibrary::Get().Find(txt->font);
          float used = txt->fontSize;
          EmitText(scratch, font, txt->text, txt->style(), s.lo, s.size, s.m, &used);
          if (scratch.vertices.empty()) continue;
          glm::vec2 mn(1e9f), mx(-1e9f);
          for (const DrawVertex& v : scratch.vertices) {
            mn = glm::min(mn, glm::vec2(v.pos));
            mx = glm::max(mx, glm::vec2(v.pos));
          }
          // A glyph's quad carries the distance field's margin around the
          // ink; the outline takes part of it.
          const float pixelsPerUnit = glm::length(glm::vec2(s.m[0]));
          // The margin shrinks with the font: 6 units at size 48 make 3 at size 24. With an
          // outline of 1 and two pixels per unit, each side moves in by (3 - 1) * 2 = 4 pixels.
          // Without a font there is no margin to remove.
          const float margin = font ? Font::kSdfPadding * used / Font::bakeSize() : 0.f;
          const float inset = std::max(0.f, margin - txt->outlineWidth) * pixelsPerUnit;
          e.min = mn + inset;
          // Keeps the box from turning inside out when the quads are narrower than twice the
          // inset.
          e.max = glm::max(e.min, mx - inset);
        } else if (dynamic_cast<Button*>(comp.get())) {
          e.kind = Shown::Kind::Button;
          e.alpha = s.alpha;
          e.min = box.min;
          e.max = box.max;
        } else {
          continue;
        }
        out.push_back(e);
      }
    };
    VisitState root = RootState(c);
    for (auto& ch : c->gameObject()->children()) Walk(ch.get(), root, visit, true);
  }
  return out;
}

// Draws from the lowest sorting order up, so later canvases cover earlier ones, and HitTest
// searches the other way round.
void UiSystem::DrawScreen(DrawList& list) {
  for (Canvas* c : SortedCanvases()) {
    if (!c->worldSpace()) DrawCanvas(c, list, true);
  }
}

// The same order applies among world canvases, whose vertices go into the list in world space.
void UiSystem::DrawWorld(DrawList& list) {
  for (Canvas* c : SortedCanvases()) {
    if (c->worldSpace()) DrawCanvas(c, list, false);
  }
}

}  // namespace md
