#pragma once
// The UI module. At the start of each frame, after the input module, it
// runs the buttons: a press records the button under the pointer, the
// release fires it when the pointer is still over it. It tells the input
// module which presses began over the UI. At the end of the frame it lays
// out and draws every canvas. Layout and hit tests never touch the GPU, so
// headless runs and tests use them the same way.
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

  // Screen canvases into a pixel list, world canvases into a 3D list.
  void DrawScreen(DrawList& list);
  void DrawWorld(DrawList& list);

  void BeginFrame() override;
  void EndFrame() override;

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
};

}  // namespace md
