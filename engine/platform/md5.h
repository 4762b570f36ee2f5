#pragma once
// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
#include <string>
#include <string_view>

namespace md::platform {

// Through the crypto library where the platform has one (OpenSSL on the
// desktop), else through Md5HexPortable.
std::string Md5Hex(std::string_view bytes);
// The same digest from our own implementation of RFC 1321, for platforms
// without a crypto library (the browser build).
std::string Md5HexPortable(std::string_view bytes);

}  // namespace md::platform
