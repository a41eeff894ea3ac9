// The second pass over the host's text, with each chunk's elements taken
// from the text itself: the same chunks, widened, as PlannedChunkReader
// hands out over the same source, and the same count, block end, position
// and percent after every call, with characters of every UTF-8 length at
// chunk edges and at window edges.

#include "segmentation/planned_wide_text_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "segmentation/planned_chunk_reader.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/utf16_to_utf8.h"
#include "segmentation/xml_wide_text_chunker_input.h"
#include "support/row_names.h"
#include "support/wide_text.h"

namespace zb {
namespace {

using zb_test::Wide;
using zb_test::WideText;

WideText Wide(const std::string& ascii) { return WideText(ascii.begin(), ascii.end()); }

// The UTF-16 of valid UTF-8, decoded here rather than by the library, as
// the product would receive the planned reader's chunk.
WideText Widened(std::string_view utf8) {
  WideText text;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (utf8[i + k] & 0x3Fu);
    if (code >= 0x10000) {
      text.push_back(static_cast<Utf16Unit>(0xD800 + ((code - 0x10000) >> 10)));
      text.push_back(static_cast<Utf16Unit>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<Utf16Unit>(code));
    }
    i += length;
  }
  return text;
}

const std::u16string_view kTwoBytes = u"\u00E9";
const std::u16string_view kThreeBytes = u"\u20AC";
const std::u16string_view kFourBytes = u"\U0001F600";

// A note that runs through characters of every length, |shift| ASCII ones
// first, so that a row can move the characters over a fixed window edge.
WideText Note(size_t characters, size_t shift) {
  const std::u16string_view cycle[] = {u"a", kTwoBytes, kThreeBytes, kFourBytes};
  WideText note(shift, static_cast<Utf16Unit>('s'));
  for (size_t i = 0; i < characters; ++i) note += Wide(cycle[i % 4]);
  return note;
}

// |edge| is the character that the elements carry where they begin and end,
// next to the chunk edges.
WideText Element(int n, std::u16string_view edge, const WideText& note = WideText()) {
  const WideText id = Wide(std::to_string(n));
  return Wide(u"\r\n  <CustomerAddRq requestID = \"") + id + Wide(u"\">") + Wide(edge) +
         Wide(u"<Name>Kunde ") + id + Wide(u"</Name>") + note + Wide(edge) +
         Wide(u"</CustomerAddRq>");
}

WideText Document(int elements, std::u16string_view edge, size_t noteCharacters = 0,
                  size_t shift = 0) {
  WideText text = Wide(
      u"<?xml version=\"1.0\" ?>\r\n<ZVXML>\r\n<ZVXMLMsgsRq onError = "
      u"\"stopOnError\">");
  for (int n = 1; n <= elements; ++n) {
    text += Element(n, edge, n == 1 ? Note(noteCharacters, shift) : Note(noteCharacters, 0));
  }
  return text + Wide(u"\r\n</ZVXMLMsgsRq>\r\n</ZVXML>\r\n");
}

struct TextCase {
  std::string name;
  WideText text;
};

// Elements of some 800 bytes put the first 64 KiB window edge in the 80th;
// the shifts move every position of the note's cycle over it.
constexpr size_t kLongNote = 300;
constexpr int kLongElements = 101;

std::vector<TextCase> TextCases() {
  std::vector<TextCase> cases;
  const struct {
    const char* name;
    std::u16string_view edge;
  } edges[] = {
      {"ASCII", u"a"}, {"2 bytes", kTwoBytes}, {"3 bytes", kThreeBytes}, {"4 bytes", kFourBytes}};
  for (const auto& edge : edges) {
    for (const int elements : {0, 1, 99, 100, 101, 250}) {
      cases.push_back({std::to_string(elements) + " elements, " + edge.name + " at the edges",
                       Document(elements, edge.edge)});
    }
  }
  for (size_t shift = 0; shift < 10; ++shift) {
    cases.push_back({"long elements shifted by " + std::to_string(shift),
                     Document(kLongElements, kFourBytes, kLongNote, shift)});
  }
  return cases;
}

const size_t kWindows[] = {1, 3, 7, 64, 4096, XmlWideTextChunkerInput::kDefaultWindowBytes};

class PlannedWideTextReaderTest : public ::testing::TestWithParam<TextCase> {};

// Everything a caller sees after a call on either reader.
struct Step {
  bool handedOut = false;
  WideText chunk;
  int32_t count = 0;
  bool blockEnded = false;
  int64_t position = 0;
  int64_t percent = 0;

  bool operator==(const Step& other) const {
    return handedOut == other.handedOut && chunk == other.chunk && count == other.count &&
           blockEnded == other.blockEnded && position == other.position && percent == other.percent;
  }
};

std::ostream& operator<<(std::ostream& out, const Step& step) {
  return out << (step.handedOut ? "chunk of " : "nothing, ") << step.chunk.size()
             << " units, count " << step.count << (step.blockEnded ? ", block ended" : "")
             << ", position " << step.position << ", " << step.percent << "%";
}

template <typename Reader>
Step StepOf(Reader& reader, bool handedOut, const RequestChunkPieces& pieces) {
  Step step;
  step.handedOut = handedOut;
  if (handedOut) {
    step.chunk = Widened(pieces.header) + Widened(pieces.body) +
                 WideText(pieces.wideBody.begin(), pieces.wideBody.end()) + Widened(pieces.trailer);
  }
  step.count = reader.GetCount();
  step.blockEnded = reader.blockEnded();
  step.position = reader.input().GetPosition();
  step.percent = reader.input().GetPercentRead();
  return step;
}

// The steps of a reader through the whole text and one call beyond.
template <typename Reader, typename Source>
std::vector<Step> StepsThrough(Source& source) {
  RequestChunkPlan plan;
  ScanRequestDocument(source, nullptr, nullptr, &plan);
  Reader reader(source, plan);
  reader.ReadHeader();
  std::vector<Step> steps{StepOf(reader, false, RequestChunkPieces{})};
  RequestChunkPieces pieces;
  for (;;) {
    const bool handedOut = reader.ReadNextChunk(pieces);
    steps.push_back(StepOf(reader, handedOut, pieces));
    if (!handedOut) break;
  }
  steps.push_back(StepOf(reader, reader.ReadNextChunk(pieces), pieces));
  return steps;
}

TEST_P(PlannedWideTextReaderTest, HandsOutWhatThePlannedReaderHandsOutWidened) {
  const WideText& text = GetParam().text;
  for (const size_t windowBytes : kWindows) {
    SCOPED_TRACE(windowBytes);
    XmlWideTextChunkerInput planned(text.c_str(), windowBytes);
    const std::vector<Step> expected = StepsThrough<PlannedChunkReader>(planned);
    XmlWideTextChunkerInput wide(text.c_str(), windowBytes);
    const std::vector<Step> steps = StepsThrough<PlannedWideTextReader>(wide);
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], expected[i]) << "call " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlannedWideTextReaderTest, ::testing::ValuesIn(TextCases()),
                         zb_test::RowName());

// The rows above are meant to put a character of every length over the
// window edge of 64 KiB, in a chunk that crosses it.
TEST(PlannedWideTextReaderTest, TheLongRowsCutEveryKindOfCharacterAtTheWindowEdge) {
  std::set<size_t> cut;
  for (size_t shift = 0; shift < 10; ++shift) {
    const WideText text = Document(kLongElements, kFourBytes, kLongNote, shift);
    std::string utf8(text.size() * 3, '\0');
    utf8.resize(EncodeUtf16AsUtf8(text.data(), text.size(), &utf8[0], utf8.size()).bytes);
    size_t lead = XmlWideTextChunkerInput::kDefaultWindowBytes;
    ASSERT_LT(lead, utf8.size());
    while ((static_cast<uint8_t>(utf8[lead]) & 0xC0) == 0x80) --lead;
    const auto first = static_cast<uint8_t>(utf8[lead]);
    if (lead != XmlWideTextChunkerInput::kDefaultWindowBytes) {
      cut.insert(first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2);
    }
  }
  EXPECT_EQ(cut, (std::set<size_t>{2, 3, 4}));
}

}  // namespace
}  // namespace zb
