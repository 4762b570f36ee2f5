#pragma once
// UI graphics: Image and Text, drawn in their RectTransform's rectangle.
//
// Image scene fields: color, sprite (a sprite name; none = a plain
// rectangle), imageType ("Auto": sliced when the sprite has a border, else
// simple; "Simple", "Sliced", "Filled"), fillAmount (0..1, "Filled" grows
// from the left edge), preserveAspect, borderScale (canvas units per sprite
// pixel of the border), raycastTarget (default true: the image takes the
// pointer, for buttons and for blocking drags).
//
// Text scene fields: text, font (a .ttf path; empty = the UI font setting),
// fontSize (canvas units), color, alignment ("UpperLeft" ... "LowerRight",
// default "MiddleCenter"), wrap, bestFit, lineSpacing, outlineColor,
// outlineWidth (canvas units), raycastTarget (default false).
#include <string>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/ui/font.h"

namespace md {

struct Sprite;

class Graphic : public Component {
 public:
  Color color = Color(1, 1, 1, 1);
  bool raycastTarget = true;
  Color GetColor() const { return color; }
  void SetColor(const Color& c) { color = c; }
  // Alpha only (fades).
  void SetAlpha(float a) { color.a = a; }
};

class Image : public Graphic {
 public:
  Sprite* sprite = nullptr;
  std::string type = "Auto";
  float fillAmount = 1.f;
  bool preserveAspect = false;
  float borderScale = 1.f;

  void SetSprite(Sprite* s) { sprite = s; }
  void SetFillAmount(float f) { fillAmount = f < 0 ? 0 : f > 1 ? 1 : f; }
  void Awake() override;
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  std::string font;
  float fontSize = 60.f;
  std::string alignment = "MiddleCenter";
  bool wrap = true;
  bool bestFit = false;
  float lineSpacing = 1.f;
  Color outlineColor = Color(0, 0, 0, 1);
  float outlineWidth = 0.f;

  void SetText(const std::string& t) { text = t; }
  TextStyle style() const;
  void Awake() override;
};

}  // namespace md
