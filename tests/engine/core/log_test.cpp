// Values from outside as log lines show them: short, on one line, and
// addresses without their secrets.
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace md {
namespace {

TEST(LogValueTest, LongValuesAreCutAndControlCharactersEscaped) {
  struct Case {
    std::string text;
    size_t max;
    std::string shown;
  };
  const std::string big(10 * 1024 * 1024, 'a');
  const Case cases[] = {
      {"plain", 200, "plain"},
      {"", 200, ""},
      {big, 200, std::string(200, 'a') + "... (10485760 bytes)"},
      {"abcdef", 3, "abc... (6 bytes)"},
      // Never half a character: the cut backs up to the start of "é".
      {"ab\xc3\xa9z", 3, "ab... (5 bytes)"},
      // A value cannot start a line of its own, nor send terminal codes.
      {"x\n[SUNLOG] SUCCESSFUL: 200", 200, "x\\n[SUNLOG] SUCCESSFUL: 200"},
      {"a\rb\tc\x1b[31m\x7f", 200, "a\\rb\\tc\\x1b[31m\\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(LogValue(c.text, c.max), c.shown);
  }
}

TEST(LogValueTest, AddressesLoseUserInformationQueryAndFragment) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://user:secret@host/path?key=token", "http://host/path"},
      {"https://user@host:8443/client/access", "https://host:8443/client/access"},
      {"https://a:b@c@host/p#frag", "https://host/p"},
      {"http://host?key=token", "http://host"},
      {"http://host/a@b/c?x", "http://host/a@b/c"},  // an @ in the path is not user information
      {"https://host/plain", "https://host/plain"},
      {"javascript:alert(1)?x", "javascript:alert(1)"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(LogUrl(url), shown);
  }
  const std::string longPath = "https://u:p@host/" + std::string(5000, 'p') + "?k=v";
  EXPECT_EQ(LogUrl(longPath), "https://host/" + std::string(200 - 13, 'p') + "... (5013 bytes)");
}

}  // namespace
}  // namespace md
