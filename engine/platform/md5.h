#pragma once
// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
#include <string>
#include <string_view>

namespace md::platform {

std::string Md5Hex(std::string_view bytes);

}  // namespace md::platform
