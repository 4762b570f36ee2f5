/*
 * Checks the string settings of images and texts when they wake, and binds their fields to the
 * names used in scene data. Awake only warns about a bad imageType or alignment and leaves the
 * string as it is. The text's fallback is chosen in style(), which gathers the component's fields
 * into the form the text layout takes.
 */
#include "engine/ui/graphic.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"
#include "engine/render/sprite.h"

namespace md {

void Image::Awake() {
  if (type != "Auto" && type != "Simple" && type != "Sliced" && type != "Filled")
    spdlog::warn(
        "{}: Image.imageType '{}' is not Auto, Simple, Sliced or Filled; drawing it as Auto",
        gameObject()->path(), type);
}

void Text::Awake() {
  TextAnchor a;
  if (!ParseTextAnchor(alignment, a))
    spdlog::warn("{}: Text.alignment '{}' is not one of UpperLeft ... LowerRight; centring it",
                 gameObject()->path(), alignment);
}

TextStyle Text::style() const {
  TextStyle s;
  s.fontSize = fontSize;
  s.color = color;
  // Parsed anew on each call, so an alignment changed after waking takes effect. The result must
  // be checked here too, because the bad string is still in the field.
  if (!ParseTextAnchor(alignment, s.alignment)) s.alignment = TextAnchor::MiddleCenter;
  s.wrap = wrap;
  s.bestFit = bestFit;
  s.lineSpacing = lineSpacing;
  s.outlineColor = outlineColor;
  s.outlineWidth = outlineWidth;
  return s;
}

MD_REGISTER(Image) {
  t.Field("color", &Image::color);
  t.Field("raycastTarget", &Image::raycastTarget);
  t.Field("sprite", &Image::sprite);
  t.Field("imageType", &Image::type);  // "type" names the component itself
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("preserveAspect", &Image::preserveAspect);
  t.Field("borderScale", &Image::borderScale);
}

MD_REGISTER(Text) {
  t.Field("text", &Text::text);
  t.Field("font", &Text::font);
  t.Field("fontSize", &Text::fontSize);
  t.Field("color", &Text::color);
  t.Field("alignment", &Text::alignment);
  t.Field("wrap", &Text::wrap);
  t.Field("bestFit", &Text::bestFit);
  t.Field("lineSpacing", &Text::lineSpacing);
  t.Field("outlineColor", &Text::outlineColor);
  t.Field("outlineWidth", &Text::outlineWidth);
  t.Field("raycastTarget", &Text::raycastTarget);
}

}  // namespace md
