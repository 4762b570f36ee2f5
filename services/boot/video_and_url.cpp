/*
 * Chooses the link anew at each call and returns a reference into the entry, valid only as long as
 * the entry is.
 */
#include "services/boot/video_and_url.h"

#include "engine/platform/device.h"

namespace Vastel {

const std::string& VideoAndUrl::url() const {
  return md::platform::Platform().kind == md::platform::PlatformKind::kIOS ? iosUrl : androidUrl;
}

}  // namespace Vastel
