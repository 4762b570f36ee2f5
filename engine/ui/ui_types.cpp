/*
 * Calls the registration function of each UI component type listed here, then that of the UI scene
 * section; the static flag is raised before the first of them, so a repeated call returns at once.
 */
#include "engine/ui/ui_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(RectTransform);
MD_DECLARE_TYPE(Canvas);
MD_DECLARE_TYPE(CanvasGroup);
MD_DECLARE_TYPE(RectMask);
MD_DECLARE_TYPE(Image);
MD_DECLARE_TYPE(Text);
MD_DECLARE_TYPE(Button);
MD_DECLARE_TYPE(VideoPlayer);
void RegisterUiSection();

void RegisterUiTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_RectTransform();
  RegisterType_Canvas();
  RegisterType_CanvasGroup();
  RegisterType_RectMask();
  RegisterType_Image();
  RegisterType_Text();
  RegisterType_Button();
  RegisterType_VideoPlayer();
  RegisterUiSection();
}

}  // namespace md
