#include "segmentation/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace zb {
namespace {

using namespace std::string_literals;

// The chosen finders against the plain loops, over every stretch of texts
// made mostly of the bytes that matter: the text's own, "<" and NUL. Stretches
// of every length and start put the end of a span everywhere, inside blocks
// of sixteen, at their edges and inside a partial match.
TEST(ByteSearchTest, ChosenFindersAgreeWithThePlainLoops) {
  const ByteOrNulFinder findByte = ChooseByteOrNulFinder();
  const TextFinder findText = ChooseTextFinder();
  const NameEndFinder findNameEnd = ChooseNameEndFinder();
  // Texts of every kind of length: below eight bytes, from eight to
  // sixteen, sixteen, and beyond.
  const std::string texts[] = {"<",
                               ">",
                               "</A>",
                               "<ZVXMLMsgsRq",
                               "</<A>",
                               "<<",
                               "</AAAAAAAA>",
                               "</AZAZAZAZAZAZA>",
                               "</AZAZAZAZAZAZAZAZ>"};
  const char alphabet[] = {'<', '/', 'A', '>', 'x', 'Z', '\0', ' ', '\t', '\r'};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const size_t length = random() % 80;
    while (bytes.size() < length) {
      // Now and then a text's beginning, so that long partial matches and
      // whole ones occur.
      if (random() % 8 == 0) {
        const std::string& text = texts[random() % (sizeof texts / sizeof texts[0])];
        bytes += text.substr(0, 1 + random() % text.size());
        continue;
      }
      // NUL seldom, so that most stretches run past their first landmarks.
      char byte = alphabet[random() % sizeof alphabet];
      if (byte == '\0' && random() % 4 != 0) byte = 'x';
      bytes.push_back(byte);
    }
    const char* data = bytes.data();
    for (size_t begin = 0; begin <= bytes.size(); ++begin) {
      for (size_t end = begin; end <= bytes.size(); ++end) {
        EXPECT_EQ(findByte(data + begin, data + end, '<'),
                  FindByteOrNulPlainly(data + begin, data + end, '<'));
        EXPECT_EQ(findNameEnd(data + begin, data + end),
                  FindNameEndPlainly(data + begin, data + end));
        for (const std::string& text : texts) {
          for (size_t carried = 0; carried < text.size(); ++carried) {
            size_t matchedChosen = carried;
            size_t matchedPlain = carried;
            const TextSearch chosen = findText(data + begin, data + end, text, matchedChosen);
            const TextSearch plain = FindTextPlainly(data + begin, data + end, text, matchedPlain);
            ASSERT_EQ(chosen.outcome, plain.outcome) << bytes << " " << begin << " " << end;
            ASSERT_EQ(chosen.at, plain.at);
            ASSERT_EQ(matchedChosen, matchedPlain);
          }
        }
      }
    }
  }
}

// The same over longer stretches, where the search runs many blocks before
// its last bytes, with the closing tags of elements that the chunker looks
// for between tags that begin the same way: every span start within a
// block's reach and every end in the last fifty bytes, the rest sampled.
TEST(ByteSearchTest, ChosenTextFinderAgreesWithThePlainLoopOverLongStretches) {
  const TextFinder findText = ChooseTextFinder();
  const std::string texts[] = {
      "</A>", "</AZ>", "</AZAZ>", "</AZAZAZAZAZAZA>", "</AZAZAZAZAZAZAZAZAZAZ>", "</<A>"};
  const std::string pieces[] = {"</AZ", "</A", "<", "</", "<AZ>", "</AZAZ", "</AZAZAZAZ",      ">",
                                "x",    "Z",   "/", " ",  "\0"s,  "</AZ>",  "</AZAZAZAZAZAZA>"};
  std::mt19937 random(11);
  for (int round = 0; round < 120; ++round) {
    std::string bytes;
    const size_t length = 40 + random() % 260;
    while (bytes.size() < length) {
      const std::string& piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
      if (piece == "\0"s && random() % 8 != 0) continue;
      bytes += piece;
    }
    for (size_t end = 0; end <= bytes.size(); ++end) {
      if (end + 50 < bytes.size() && random() % 16 != 0) continue;
      // The span ends where its storage does, so that a read past its end
      // is seen.
      const std::unique_ptr<char[]> storage(new char[end]);
      std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end), storage.get());
      const char* data = storage.get();
      for (size_t begin = 0; begin < 20 && begin <= end; ++begin) {
        for (const std::string& text : texts) {
          for (size_t carried = 0; carried < text.size(); carried += 1 + carried) {
            size_t matchedChosen = carried;
            size_t matchedPlain = carried;
            const TextSearch chosen = findText(data + begin, data + end, text, matchedChosen);
            const TextSearch plain = FindTextPlainly(data + begin, data + end, text, matchedPlain);
            ASSERT_EQ(chosen.outcome, plain.outcome) << bytes << " " << begin << " " << end;
            ASSERT_EQ(chosen.at, plain.at) << bytes << " " << begin << " " << end << " " << text;
            ASSERT_EQ(matchedChosen, matchedPlain);
          }
        }
      }
    }
  }
}

struct TextSearchCase {
  const char* name;
  std::string bytes;
  std::string text;
  size_t carried;
  TextSearch::Outcome outcome;
  size_t at;  // offset in |bytes|
  size_t matchedAfter;
};

const TextSearchCase kTextSearches[] = {
    {"found", "ab</A>c", "</A>", 0, TextSearch::Found, 6, 4},
    {"a broken match is not retried at the byte that broke it", "<</A>", "</A>", 0,
     TextSearch::SpanEnded, 5, 0},
    {"after a broken match the next one is found", "</</A></A>", "</A>", 0, TextSearch::Found, 10,
     4},
    {"the span ends inside a match", "xx</", "</A>", 0, TextSearch::SpanEnded, 4, 2},
    {"a match carried from the span before", "A>rest", "</A>", 2, TextSearch::Found, 2, 4},
    {"a carried match broken at once", "<A>", "</A>", 1, TextSearch::SpanEnded, 3, 0},
    {"a NUL before the text", "x\0</A>"s, "</A>", 0, TextSearch::Nul, 1, 0},
    {"a NUL inside a match", "</\0A>"s, "</A>", 0, TextSearch::Nul, 2, 2},
    {"a NUL past sixteen bytes", std::string(20, 'x') + "\0"s, "</A>", 0, TextSearch::Nul, 20, 0},
    {"found past sixteen bytes", std::string(30, 'x') + "</A>", "</A>", 0, TextSearch::Found, 34,
     4},
    {"a partial match that breaks on the first byte hides the text behind it",
     std::string(40, 'x') + "</AB</AB>" + std::string(40, 'x') + "</AB>" + std::string(40, 'x'),
     "</AB>", 0, TextSearch::Found, 94, 5},
    {"the other tags of an element are passed over",
     std::string(20, ' ') +
         "<Name>A</Name><CompanyName>B</CompanyName></CustomerAdd></CustomerAddRq>" +
         std::string(40, ' '),
     "</CustomerAddRq>", 0, TextSearch::Found, 92, 16},
};

TEST(ByteSearchTest, FindsTextsAsAReaderOfOneByteAtATime) {
  for (const TextSearchCase& c : kTextSearches) {
    SCOPED_TRACE(c.name);
    for (const TextFinder find : {ChooseTextFinder(), &FindTextPlainly}) {
      size_t matched = c.carried;
      const TextSearch search =
          find(c.bytes.data(), c.bytes.data() + c.bytes.size(), c.text, matched);
      EXPECT_EQ(search.outcome, c.outcome);
      EXPECT_EQ(search.at - c.bytes.data(), static_cast<std::ptrdiff_t>(c.at));
      if (c.outcome != TextSearch::Nul) {
        EXPECT_EQ(matched, c.matchedAfter);
      }
    }
  }
}

}  // namespace
}  // namespace zb
