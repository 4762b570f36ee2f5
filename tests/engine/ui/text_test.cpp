// Texts: UTF-8 decoding, and the layout that turns a text into glyph quads
// inside its rectangle.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/draw_list.h"
#include "engine/ui/font.h"

namespace md {
namespace {

// Checks the two stages that bring a string to the screen: decoding UTF-8 bytes into codepoints,
// and laying out glyphs as textured quads in a draw list. The layout tests share a font from the
// library and pass a rectangle to EmitText, then look at the quads, the vertex bounds or the
// returned text size. They use an identity matrix, so vertex positions can be compared directly
// with the rectangle.
TEST(Utf8Test, DecodesCodepointsAndReplacesBrokenBytes) {
  struct Case {
    std::string in;
    // Each byte that cannot be decoded yields its own U+FFFD and decoding resumes at the next
    // byte, so a three-byte star cut after two bytes gives two of them.
    std::vector<uint32_t> out;
  };
  const Case cases[] = {
      {"X 3", {'X', ' ', '3'}},        {"\xC3\x97", {0xD7}},  // multiplication sign, two bytes
      {"\xE2\x98\x85", {0x2605}},                             // star, three bytes
      {"\xF0\x9F\x8E\x89", {0x1F389}},                        // four bytes
      {"a\x80z", {'a', 0xFFFD, 'z'}},                         // a stray continuation byte
      {"\xE2\x98", {0xFFFD, 0xFFFD}},                         // cut short at the end
      {"\xC3(", {0xFFFD, '('}},  // a lead byte without its continuation
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  Font* font = nullptr;
  void SetUp() override {
    // The skip returns from SetUp at once, so without the font file the lookup below is not tried
    // and the test bodies do not run.
    if (!std::filesystem::exists(UiSettings::kDefaultFont))
      GTEST_SKIP() << "fonts-dejavu-core is not installed";
    font = FontLibrary::Get().Find(UiSettings::kDefaultFont);
    ASSERT_NE(font, nullptr);
  }
  int Quads(const DrawList& l) const { return int(l.quadCount()); }
};

TEST_F(TextLayoutTest, EachVisibleCharacterIsOneQuadInTheFontAtlas) {
  DrawList list;
  TextStyle st;
  EmitText(list, font, "STAGE 12", st, {0, 0}, {1000, 200}, glm::mat4(1));
  EXPECT_EQ(Quads(list), 7) << "the space draws nothing";
  ASSERT_EQ(list.commands.size(), 1u) << "one text is one batch";
  EXPECT_EQ(list.commands[0].font, font->atlas());
}

TEST_F(TextLayoutTest, AlignmentPlacesTheTextInItsRectangle) {
  TextStyle st;
  st.fontSize = 50;
  auto bounds = [&](TextAnchor a) {
    DrawList list;
    st.alignment = a;
    EmitText(list, font, "Hi", st, {0, 0}, {400, 200}, glm::mat4(1));
    // The bounds start inside out, so the first vertex sets both corners.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (auto& v : list.vertices) {
      lo = glm::min(lo, glm::vec2(v.pos));
      hi = glm::max(hi, glm::vec2(v.pos));
    }
    return std::make_pair(lo, hi);
  };
  const auto [l0, h0] = bounds(TextAnchor::UpperLeft);
  EXPECT_LT(l0.x, 20.f);
  // Y grows upwards here: upper text lies near 200 and lower text near 0.
  EXPECT_GT(h0.y, 160.f);
  const auto [l1, h1] = bounds(TextAnchor::MiddleCenter);
  EXPECT_NEAR((l1.x + h1.x) * 0.5f, 200.f, 10.f);
  EXPECT_NEAR((l1.y + h1.y) * 0.5f, 100.f, 15.f);
  const auto [l2, h2] = bounds(TextAnchor::LowerRight);
  EXPECT_GT(h2.x, 380.f);
  EXPECT_LT(l2.y, 40.f);
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndBestFitShrinksToTheBox) {
  TextStyle st;
  st.fontSize = 50;
  DrawList list;
  const std::string text = "COLLECT BALLS IN THE GOAL";
  const glm::vec2 one = EmitText(list, font, text, st, {0, 0}, {2000, 100}, glm::mat4(1));
  // The list still holds the first text's quads, which does no harm because only the returned
  // sizes are compared.
  const glm::vec2 wrapped = EmitText(list, font, text, st, {0, 0}, {300, 100}, glm::mat4(1));
  EXPECT_LE(wrapped.x, 300.f);
  EXPECT_GT(wrapped.y, one.y * 2.5f) << "several lines";
  st.bestFit = true;
  const glm::vec2 fitted = EmitText(list, font, text, st, {0, 0}, {300, 100}, glm::mat4(1));
  EXPECT_LE(fitted.y, 100.f);
  EXPECT_LE(fitted.x, 300.f);
}

}  // namespace
}  // namespace md
