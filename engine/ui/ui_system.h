#pragma once
// The UI module. At the start of each frame, after the input module, it
// runs the buttons: a press records the button under the pointer, the
// release fires it when the pointer is still over it. It tells the input
// module which presses began over the UI. At the end of the frame it lays
// out and draws every canvas. Layout and hit tests never touch the GPU, so
// headless runs and tests use them the same way.
#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/engine.h"

namespace md {

class Button;
class Canvas;
class DrawList;
class Graphic;
class RectTransform;

class UiSystem final : public EngineModule {
 public:
  static UiSystem& Get();

  // The topmost element under a screen pixel that takes the pointer, and the
  // button that a press there would press (nullptr if none or not
  // interactable).
  struct Hit {
    Object* element = nullptr;
    Button* button = nullptr;
  };
  Hit HitTest(const glm::vec2& screenPx);
  bool IsOverUi(const glm::vec2& screenPx) { return HitTest(screenPx).element != nullptr; }

  // What the screen canvases show, element by element in drawing order (for
  // layout checks and tests): each active image with some alpha, each text
  // with something to say, each button.
  struct Shown {
    enum class Kind { Image, Text, Button };
    Object* object = nullptr;
    Kind kind = Kind::Image;
    // Screen pixels, y up: the element's rectangle (rotated ones: the box
    // around it); for a text, the box around its glyphs' ink and outline.
    glm::vec2 min{0}, max{0};
    float alpha = 1;                   // the colour's alpha times the groups'
    glm::ivec4 scissor{0, 0, -1, -1};  // the masks above it (w < 0: none)
  };
  std::vector<Shown> Inspect();

  // Screen canvases into a pixel list, world canvases into a 3D list.
  void DrawScreen(DrawList& list);
  void DrawWorld(DrawList& list);

  void BeginFrame() override;
  void EndFrame() override;

  // Called when a player's tap fires a button, before the button runs its
  // bindings (the game's tap sound); a button clicked by code does not call
  // it. Empty: nothing.
  void SetOnButtonTap(std::function<void(Button&)> fn) { onButtonTap_ = std::move(fn); }

  // Canvases register themselves while enabled.
  void AddCanvas(Canvas* c);
  void RemoveCanvas(Canvas* c);

 private:
  UiSystem() = default;
  void Attach(Engine* e);
  // The canvases by sorting order, in a buffer kept between calls (valid
  // until the next call).
  const std::vector<Canvas*>& SortedCanvases() const;
  std::vector<Canvas*> canvases_;
  mutable std::vector<Canvas*> sorted_;
  Button* pressed_ = nullptr;
  std::weak_ptr<void> pressedLife_;
  Engine* engine_ = nullptr;
  int64_t lastFrame_ = 0;
  bool passesAdded_ = false;
  std::function<void(Button&)> onButtonTap_;
};

}  // namespace md
