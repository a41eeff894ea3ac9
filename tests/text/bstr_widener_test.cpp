// The widener against the system's own conversion of the same pieces joined:
// the same text for every input, and a refusal exactly where the system
// refuses.

#include "text/bstr_widener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/failures.h"
#include "text/owned_bstr.h"

namespace zb {
namespace {

using Pieces = std::vector<std::string>;
// The converted text, or nothing for a refusal.
using Outcome = std::optional<std::wstring>;

// What MultiByteToWideChar makes of the pieces joined, each up to its first
// NUL, with the flags the library uses: the whole text, or nothing where it
// reports failure.
Outcome SystemOutcome(UINT codePage, const Pieces& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined.append(piece.c_str());
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int measured = MultiByteToWideChar(codePage, flags, joined.c_str(), -1, nullptr, 0);
  if (measured <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(measured), L'\0');
  if (MultiByteToWideChar(codePage, flags, joined.c_str(), -1, &wide[0], measured) != measured) {
    return std::nullopt;
  }
  wide.resize(wide.size() - 1);
  return wide;
}

Outcome WidenerOutcome(const BstrWidener& widener, const Pieces& pieces) {
  std::vector<std::string_view> views(pieces.begin(), pieces.end());
  try {
    OwnedBstr result;
    switch (views.size()) {
      case 0:
        result = OwnedBstr(widener.Widen({}));
        break;
      case 1:
        result = OwnedBstr(widener.Widen({views[0]}));
        break;
      case 2:
        result = OwnedBstr(widener.Widen({views[0], views[1]}));
        break;
      case 3:
        result = OwnedBstr(widener.Widen({views[0], views[1], views[2]}));
        break;
      case 6:
        result =
            OwnedBstr(widener.Widen({views[0], views[1], views[2], views[3], views[4], views[5]}));
        break;
      default:
        ADD_FAILURE() << "no call for " << views.size() << " pieces";
        return std::nullopt;
    }
    // Null means the system could not measure, which no input here provokes.
    if (!result.get()) return std::wstring(L"<null BSTR>");
    const UINT length = SysStringLen(result.get());
    EXPECT_EQ(result.get()[length], L'\0');
    return std::wstring(result.get(), length);
  } catch (const NarrowFailure& message) {
    EXPECT_STREQ(message.text, "Interal error: Unable to convert input.");
    return std::nullopt;
  }
}

std::string Printable(const Pieces& pieces) {
  std::string text;
  for (const std::string& piece : pieces) {
    text += text.empty() ? "{" : ", ";
    for (const char c : piece) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
      text += hex;
    }
  }
  return text + "}";
}

void ExpectSameAsSystem(UINT codePage, const BstrWidener& widener, const Pieces& pieces) {
  const Outcome expected = SystemOutcome(codePage, pieces);
  const Outcome actual = WidenerOutcome(widener, pieces);
  EXPECT_EQ(actual, expected) << "code page " << codePage << ", pieces " << Printable(pieces);
}

std::string EveryByteButNul() {
  std::string bytes;
  for (int byte = 1; byte <= 255; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// Bytes as request text has them: mostly ASCII, now and then a byte above
// 0x7F, in UTF-8 mostly whole characters.
std::string RandomText(std::mt19937& random, UINT codePage, size_t length) {
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> anyByte(0x01, 0xFF);
  std::uniform_int_distribution<int> asciiByte(0x20, 0x7E);
  std::uniform_int_distribution<unsigned> codePoint(0x80, 0x10FFFF);
  std::string text;
  while (text.size() < length) {
    const int which = kind(random);
    if (which < 70) {
      text += static_cast<char>(asciiByte(random));
    } else if (which < 90 && codePage == CP_UTF8) {
      unsigned c = codePoint(random);
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xE9;
      wchar_t wide[2];
      const int units = c >= 0x10000 ? 2 : 1;
      if (units == 2) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        wide[0] = static_cast<wchar_t>(c);
      }
      char utf8[4];
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, 4, nullptr, nullptr);
      text.append(utf8, static_cast<size_t>(bytes));
    } else if (which < 99) {
      text += static_cast<char>(anyByte(random));
    } else {
      text += '\0';
    }
  }
  return text;
}

// Cuts |text| into |count| pieces at random places, inside characters too.
Pieces RandomPieces(std::mt19937& random, const std::string& text, size_t count) {
  std::vector<size_t> cuts;
  std::uniform_int_distribution<size_t> place(0, text.size());
  for (size_t i = 1; i < count; ++i) cuts.push_back(place(random));
  std::sort(cuts.begin(), cuts.end());
  Pieces pieces;
  size_t from = 0;
  for (const size_t cut : cuts) {
    pieces.push_back(text.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

struct CodePageCase {
  const char* name;
  UINT codePage;
};

const CodePageCase kCodePages[] = {
    {"system_ansi", CP_ACP},
    {"western_1252", 1252},
    {"central_european_1250", 1250},
    {"cyrillic_1251", 1251},
    {"greek_1253_with_gaps", 1253},
    {"hebrew_1255_with_gaps", 1255},
    {"thai_874", 874},
    {"oem_437", 437},
    {"oem_850", 850},
    {"us_ascii_20127", 20127},
    {"latin1_28591", 28591},
    {"mac_roman_10000", 10000},
    {"japanese_932", 932},
    {"simplified_chinese_936", 936},
    {"korean_949", 949},
    {"traditional_chinese_950", 950},
    {"utf8", CP_UTF8},
};

class BstrWidenerTest : public ::testing::TestWithParam<CodePageCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(IsValidCodePage(codePage()) || codePage() == CP_ACP); }
  UINT codePage() const { return GetParam().codePage; }
  void ExpectSame(const Pieces& pieces) { ExpectSameAsSystem(codePage(), widener_, pieces); }

  const BstrWidener widener_{GetParam().codePage};
};

TEST_P(BstrWidenerTest, EveryByteInOneText) { ExpectSame({EveryByteButNul()}); }

TEST_P(BstrWidenerTest, EveryByteAloneAndBetweenAscii) {
  for (int byte = 1; byte <= 255; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    ExpectSame({alone});
    ExpectSame({"abc" + alone + "defghijklmnopqrstuvwxyz"});
  }
}

TEST_P(BstrWidenerTest, FixedPieces) {
  const Pieces cases[] = {
      {},
      {""},
      {"", "", ""},
      {"<a>", "\xE9t\xE9", "</a>"},
      // Each piece ends at its first NUL.
      {std::string("ab\0xy", 5), std::string("cd\0", 3), "ef"},
      {std::string("\0abc", 4), "d"},
      // A character cut between two pieces, in UTF-8 and in the double-byte
      // pages.
      {"x\xC3", "\xA9y"},
      {"x\xE2\x82", "", "\xAC"},
      {"x\xF0\x9F", "\x98\x80"},
      {"x\x82", "\xA0y"},
      {"x\x82", "y"},
      // A lead byte before a NUL.
      {std::string("x\x82\0z", 4), "w"},
      // More pieces than the widener takes apart.
      {"<a>", "b", "\xC3", "\xA9", "c", "</a>"},
  };
  for (const Pieces& pieces : cases) ExpectSame(pieces);
}

TEST_P(BstrWidenerTest, RandomTextInRandomPieces) {
  std::mt19937 random(codePage() + 1);
  std::uniform_int_distribution<size_t> length(0, 300);
  std::uniform_int_distribution<size_t> count(1, 3);
  for (int round = 0; round < 400; ++round) {
    const std::string text = RandomText(random, codePage(), length(random));
    ExpectSame({text});
    ExpectSame(RandomPieces(random, text, count(random)));
  }
}

// Long enough for the block loops, with a letter outside ASCII now and then,
// as a chunk of add requests is.
TEST_P(BstrWidenerTest, ChunkOfRequests) {
  std::string elements;
  for (int i = 0; i < 300; ++i) {
    elements += "<CustomerAddRq><Name>M" +
                std::string(codePage() == CP_UTF8 ? "\xC3\xBC" : "\xFC") + "ller " +
                std::to_string(i) + "</Name></CustomerAddRq>\n";
  }
  ExpectSame({"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq>", elements, "</ZVXMLMsgsRq></ZVXML>"});
}

// A body already in UTF-16 between a narrow header and trailer: the header
// and the trailer each as the system widens them alone, the body as it is,
// NULs and pairs included, into one string reused from chunk to chunk; a
// narrow piece the system refuses refuses the whole.
TEST_P(BstrWidenerTest, AroundABodyInUtf16) {
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> length(0, 300);
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  OwnedBstr target;
  for (int round = 0; round < 200; ++round) {
    std::string header = round % 3 == 0 ? "" : RandomText(random, codePage(), length(random));
    const std::string trailer = RandomText(random, codePage(), length(random) / 10);
    if (codePage() == CP_UTF8 && round % 2 == 1) {
      // Random bytes make most UTF-8 invalid: every other header is sound.
      header = "<?xml \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ?>" + std::string(round, 'h');
    }
    std::wstring body;
    for (size_t i = length(random) * (round % 7); i > 0; --i) {
      const auto next = static_cast<wchar_t>(unit(random));
      body += next;
      if (next >= 0xD800 && next <= 0xDBFF) body += static_cast<wchar_t>(0xDC00 + i % 0x400);
    }
    if (round % 5 == 0) body += L'\0';
    const Outcome head = SystemOutcome(codePage(), {header});
    const Outcome tail = SystemOutcome(codePage(), {trailer});
    Outcome expected;
    if (head && tail) expected = *head + body + *tail;
    Outcome actual;
    try {
      widener_.WidenAroundInto(target, header, body, trailer);
      ASSERT_TRUE(target.get());
      const UINT units = SysStringLen(target.get());
      EXPECT_EQ(target.get()[units], L'\0');
      actual = std::wstring(target.get(), units);
    } catch (const NarrowFailure& message) {
      EXPECT_STREQ(message.text, "Interal error: Unable to convert input.");
    }
    EXPECT_EQ(actual, expected) << "round " << round << ", header and trailer "
                                << Printable({header, trailer});
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, BstrWidenerTest, ::testing::ValuesIn(kCodePages),
                         [](const ::testing::TestParamInfo<CodePageCase>& info) {
                           return std::string(info.param.name);
                         });

// Every sequence of up to four bytes from the values where UTF-8's rules
// change, alone and after 15 ASCII bytes so that it straddles a block edge:
// the widener refuses exactly what the system refuses and converts the rest
// to the same text.
TEST(BstrWidenerUtf8, SequencesAtTheEdgesOfTheRules) {
  const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED,
                                 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const BstrWidener widener(CP_UTF8);
  std::vector<std::string> sequences = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& shorter : sequences) {
      if (shorter.size() != static_cast<size_t>(length - 1)) continue;
      // Four bytes only behind the leads that may start them.
      if (length == 4 && static_cast<unsigned char>(shorter[0]) < 0xF0) continue;
      for (const unsigned char byte : edges) longer.push_back(shorter + static_cast<char>(byte));
    }
    sequences.insert(sequences.end(), longer.begin(), longer.end());
  }
  for (const std::string& sequence : sequences) {
    ExpectSameAsSystem(CP_UTF8, widener, {sequence});
    ExpectSameAsSystem(CP_UTF8, widener, {std::string(15, 'a') + sequence + "z"});
  }
}

// Every byte in each place of a character behind every lead byte, the other
// places filled with a byte that fits there, so that each bound of the rules
// is met from both sides and not only at the values above.
TEST(BstrWidenerUtf8, EveryByteInEachPlaceBehindEveryLead) {
  const BstrWidener widener(CP_UTF8);
  for (int lead = 0xC0; lead <= 0xF7; ++lead) {
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string fitting(length, '\x80');
    fitting[0] = static_cast<char>(lead);
    if (lead == 0xE0) fitting[1] = '\xA0';
    if (lead == 0xF0) fitting[1] = '\x90';
    for (size_t place = 1; place < length; ++place) {
      for (int byte = 0x01; byte <= 0xFF; ++byte) {
        std::string character = fitting;
        character[place] = static_cast<char>(byte);
        ExpectSameAsSystem(CP_UTF8, widener, {"ab" + character + "z"});
      }
    }
  }
}

}  // namespace
}  // namespace zb
