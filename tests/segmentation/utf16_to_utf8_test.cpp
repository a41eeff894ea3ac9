// Finding an offset of the UTF-8 in the UTF-16 it came from: the measure
// walks whole characters only, and counts as the encoding writes, with
// characters of every length at every place of a block of units.

#include "segmentation/utf16_to_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/wide_text.h"

namespace zb {
namespace {

using zb_test::Wide;
using zb_test::WideText;

// The characters of |text| one by one, each as its units.
std::vector<WideText> Characters(const WideText& text) {
  std::vector<WideText> characters;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<uint16_t>(text[i]);
    const size_t units = unit >= 0xD800 && unit <= 0xDBFF ? 2 : 1;
    characters.push_back(text.substr(i, units));
    i += units - 1;
  }
  return characters;
}

size_t Utf8Bytes(const WideText& character) {
  std::string bytes(4, '\0');
  return EncodeUtf16AsUtf8(character.data(), character.size(), &bytes[0], bytes.size()).bytes;
}

TEST(MeasureUtf16AsUtf8Test, WalksTheWholeCharactersThatFit) {
  // Long ASCII runs, and each longer character after 0 to 8 ASCII ones, so
  // that it falls at every place of a block and across a block's end.
  std::vector<WideText> texts{Wide(std::u16string(40, u'a'))};
  for (const std::u16string_view character :
       {u"\u00E9", u"\u07FF", u"\u0800", u"\uFFFF", u"\U0001F600", u"\U00010000", u"\U0010FFFF"}) {
    for (size_t lead = 0; lead <= 8; ++lead) {
      WideText text;
      for (int repeat = 0; repeat < 6; ++repeat) {
        text += Wide(std::u16string(lead, u'x')) + Wide(character);
      }
      texts.push_back(text + Wide(std::u16string(30, u'y')));
    }
  }
  for (const WideText& text : texts) {
    const std::vector<WideText> characters = Characters(text);
    size_t total = 0;
    for (const WideText& character : characters) total += Utf8Bytes(character);
    for (size_t limit = 0; limit <= total + 2; ++limit) {
      Utf16Encoding expected{0, 0};
      for (const WideText& character : characters) {
        const size_t bytes = Utf8Bytes(character);
        if (expected.bytes + bytes > limit) break;
        expected.units += character.size();
        expected.bytes += bytes;
      }
      const Utf16Encoding measured = MeasureUtf16AsUtf8(text.data(), text.size(), limit);
      ASSERT_EQ(measured.units, expected.units) << "limit " << limit << " of " << total;
      ASSERT_EQ(measured.bytes, expected.bytes) << "limit " << limit << " of " << total;
    }
  }
}

// A text cut after the high half of a pair keeps that half unwalked.
TEST(MeasureUtf16AsUtf8Test, LeavesAPairCutByTheEndUnwalked) {
  const WideText text = Wide(std::u16string(20, u'a') + u"\U0001F600");
  const Utf16Encoding measured = MeasureUtf16AsUtf8(text.data(), text.size() - 1, 100);
  EXPECT_EQ(measured.units, 20u);
  EXPECT_EQ(measured.bytes, 20u);
}

}  // namespace
}  // namespace zb
