#pragma once
// Opens a web address in the system's browser. Only http:// and https://
// addresses without spaces or control characters are accepted; the opener
// (xdg-open) is started directly, without a shell; in the browser build the
// address opens in a new tab. Headless runs log the address and open nothing.
#include <string>

namespace md::platform {

// Whether `url` would be accepted.
bool IsOpenableUrl(const std::string& url);
// False (with a warning naming the reason) when the address is refused or
// the opener could not be started.
bool OpenURL(const std::string& url);

}  // namespace md::platform
