/*
 * Checks how a request document is cut into chunks of at most a hundred elements, each wrapped in
 * the document's own header and a fixed trailer. Tables of documents give the expected chunks,
 * failure and failure offset; ChunkCaseTest runs them through the chunker, the scanner and an
 * oracle that takes the document whole, with windows of many sizes for the first two. Further
 * tests cover random documents, element spans, reads that fail and the count of attempts.
 * ReadHeader goes before the first chunk is fetched, except where a chunk is scanned again without
 * its header.
 */
#include "segmentation/xml_chunker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failures.h"
#include "support/chunking_outcome.h"
#include "support/literal_chunker.h"
#include "support/row_names.h"

namespace zb {
namespace {

using namespace std::string_literals;

constexpr char kTrailer[] = "</ZVXMLMsgsRq></ZVXML>";
// Stops at the bracket of the request block's start tag, with no line break after it: the white
// space that follows belongs to the first element.
constexpr char kHeader[] =
    "<?xml version=\"1.0\" ?>\r\n<!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' >\r\n"
    "<ZVXML>\r\n<ZVXMLMsgsRq onError = \"stopOnError\">";
constexpr char kEnd[] = "\r\n</ZVXMLMsgsRq>\r\n</ZVXML>\r\n";

using zb_test::kBlockEndNotFound;
using zb_test::kEndBeforeBracket;
using zb_test::kHeaderEndNotFound;
using zb_test::kHeaderNotFound;
using zb_test::kHoldsNul;
using zb_test::kTagUnreadable;

// Starts with the line break and the indentation, because the chunker hands out the white space
// before an element together with it. A cut between two elements therefore loses no byte.
std::string Element(int n) {
  return "\r\n  <AccountQueryRq requestID = \"" + std::to_string(n) +
         "\"><MaxReturned>1</MaxReturned></AccountQueryRq>";
}

// Covers |first| up to but not including |last|, so the end of one chunk is the start of the next:
// Elements(0, 100), then Elements(100, 200).
std::string Elements(int first, int last) {
  std::string text;
  for (int n = first; n < last; ++n) text += Element(n);
  return text;
}

std::string Document(int elements) { return kHeader + Elements(0, elements) + kEnd; }

std::string Chunk(const std::string& elements) { return kHeader + elements + kTrailer; }

// A chunker over its own copy of a document, the way its users hold them.
class Chunking {
 public:
  explicit Chunking(std::string document)
      : document_(std::move(document)),
        source_(document_.data(), static_cast<int32_t>(document_.size())),
        chunker_(source_) {}

  XmlChunker& chunker() { return chunker_; }
  XmlBufferChunkerInput& source() { return source_; }

  // Reads the header and every chunk; the first failure, if any, goes to
  // |failure|.
  std::vector<std::string> All(std::optional<NarrowFailure>* failure = nullptr) {
    std::vector<std::string> chunks;
    try {
      chunker_.ReadHeader();
      while (std::optional<RequestChunk> chunk = chunker_.GetNextChunk()) {
        chunks.push_back(*chunk);
      }
    } catch (const NarrowFailure& message) {
      // A caller that gave no place for the failure has it thrown on, and gtest then fails the
      // test.
      if (failure == nullptr) throw;
      *failure = message;
    }
    return chunks;
  }

 private:
  // The order of these members matters, since they are initialised as declared: the source takes a
  // pointer into document_, which must already hold the moved text, and the chunker takes the
  // source. Destruction runs the other way, so neither outlives what it reads from.
  std::string document_;
  XmlBufferChunkerInput source_;
  XmlChunker chunker_;
};

TEST(XmlChunkerTest, CutsAtAHundredElementsAndCountsAttempts) {
  struct Row {
    int elements;
    std::vector<int> chunkEnds;   // element index after each chunk's last
    std::vector<int32_t> counts;  // GetCount after each chunk
    int32_t countAfterNothing;
  };
  // The count goes up with each attempt to read an element, and meeting the block's end is an
  // attempt too. With 250 elements the first two chunks stop at 100 and 200 without looking
  // further; the third reads 50 and meets the end, giving 251, and the call that finds nothing
  // makes 252. With exactly 100 the first chunk has not met the end yet, so its count is 100 and
  // not 101.
  const Row rows[] = {
      {250, {100, 200, 250}, {100, 200, 251}, 252},
      {100, {100}, {100}, 101},
      {101, {100, 101}, {100, 102}, 103},
      {99, {99}, {100}, 101},
      {1, {1}, {2}, 3},
      {200, {100, 200}, {100, 200}, 201},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.elements) + " elements");
    Chunking chunking(Document(row.elements));
    XmlChunker& chunker = chunking.chunker();
    chunker.ReadHeader();
    EXPECT_EQ(chunker.header(), kHeader);
    int first = 0;
    for (size_t i = 0; i < row.chunkEnds.size(); ++i) {
      SCOPED_TRACE("chunk " + std::to_string(i));
      std::optional<RequestChunk> chunk = chunker.GetNextChunk();
      ASSERT_TRUE(chunk.has_value());
      EXPECT_EQ(*chunk, Chunk(Elements(first, row.chunkEnds[i])));
      EXPECT_EQ(chunker.GetCount(), row.counts[i]);
      first = row.chunkEnds[i];
    }
    EXPECT_FALSE(chunker.GetNextChunk().has_value());
    EXPECT_EQ(chunker.GetCount(), row.countAfterNothing);
  }
}

TEST(XmlChunkerTest, EmptyRequestBlockGivesNothing) {
  Chunking chunking("<ZVXML><ZVXMLMsgsRq onError = \"stopOnError\"></ZVXMLMsgsRq></ZVXML>");
  chunking.chunker().ReadHeader();
  EXPECT_FALSE(chunking.chunker().GetNextChunk().has_value());
  // The single attempt is the one that met the block's end.
  EXPECT_EQ(chunking.chunker().GetCount(), 1);
}

TEST(XmlChunkerTest, AccountQueryComesOutByteForByte) {
  const std::string query =
      "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' ><ZVXML>"
      "<ZVXMLMsgsRq onError = \"stopOnError\"><AccountQueryRq requestID = \"1\"></AccountQueryRq>"
      "</ZVXMLMsgsRq></ZVXML>";
  // The document has no white space around its element and ends just as the trailer does, which is
  // why its one chunk can equal it. The size check guards the literal against slips.
  ASSERT_EQ(query.size(), 196u);
  Chunking chunking(query);
  EXPECT_EQ(chunking.All(), std::vector<std::string>{query});
}

// Each row is a whole document and the chunks it gives (between header and
// trailer), or the failure it ends in after them.
struct ChunkCase {
  const char* name;
  std::string document;
  std::vector<std::string> elements;
  const char* failure;
  // Set apart from kHeader for the row with a bracket inside an attribute, since the header ends
  // at the first ">" after the tag's name.
  std::string header = kHeader;
  // Where the failure is found, when not at the NUL or the end of the data.
  int64_t failedAt = -1;
};

// A std::string, so that rows can join literals to it with +. It has to stand above the tables,
// because such objects of one file are initialised from top to bottom.
const std::string kH = kHeader;

// An element's name runs from its bracket to white space or ">", and the element ends at the first
// "</name>" after that. So "<A/>" has the name "A/" and waits for "</A/>", and a comment has the
// name "!--" and waits for "</!-->"; both run to the end of the data. "<A><A>x</A>y</A>" closes at
// the inner tag, 11 bytes in; "y" is passed over, and the second "</A>", at 12, is the stray one.
const ChunkCase kChunkCases[] = {
    {"indentation travels with its element",
     kH + "\r\n\t<A>1</A>\r\n\t\t<B>2</B>  \r\n</ZVXMLMsgsRq></ZVXML>",
     {"\r\n\t<A>1</A>\r\n\t\t<B>2</B>"},
     nullptr},
    {"attributes end the name at white space",
     kH + "<AccountQueryRq requestID = \"1\"><X/></AccountQueryRq></ZVXMLMsgsRq>",
     {"<AccountQueryRq requestID = \"1\"><X/></AccountQueryRq>"},
     nullptr},
    {"every isspace byte ends a name",
     kH + "<A\t></A><B\n></B><C\v></C><D\f></D><E\r></E><F x></F></ZVXMLMsgsRq>",
     {"<A\t></A><B\n></B><C\v></C><D\f></D><E\r></E><F x></F>"},
     nullptr},
    {"high bytes pass through", kH + "<A>\xFF\xE4</A></ZVXMLMsgsRq>", {"<A>\xFF\xE4</A>"}, nullptr},
    {"data stopping between elements loses the chunk being gathered",
     kH + "<A></A>\r\n<B></B>\r\n",
     {},
     kBlockEndNotFound},
    {"data stopping right after the header", kH + "\r\n  ", {}, kBlockEndNotFound},
    {"data stopping at the end of the header", kH, {}, kBlockEndNotFound},
    {"data stopping after exactly a hundred elements keeps the full chunk",
     kH + Elements(0, 100),
     {Elements(0, 100)},
     kBlockEndNotFound},
    {"data stopping after a hundred and one elements",
     kH + Elements(0, 101) + "\r\n",
     {Elements(0, 100)},
     kBlockEndNotFound},
    {"nothing after the block end is read",
     kH + "<A></A></ZVXMLMsgsRq></ZVXML><B></B>",
     {"<A></A>"},
     nullptr},
    {"elements after the block end are no elements",
     kH + "<A></A></ZVXMLMsgsRq><B></B></ZVXML>",
     {"<A></A>"},
     nullptr},
    {"block end without the document's end", kH + "<A></A></ZVXMLMsgsRq>", {"<A></A>"}, nullptr},
    {"nested element of the same name ends at the inner closing tag, and the outer one is stray",
     kH + "<A><A>x</A>y</A></ZVXMLMsgsRq></ZVXML>",
     {},
     kBlockEndNotFound,
     kH,
     static_cast<int64_t>(kH.size() + 12)},
    {"self-closing with a blank runs to the next closing tag",
     kH + "<A /><B></B><A>x</A><C></C></ZVXMLMsgsRq>",
     {"<A /><B></B><A>x</A><C></C>"},
     nullptr},
    {"header ends at a bracket inside an attribute",
     "<ZVXML><ZVXMLMsgsRq onError = \"a>b\"><A></A></ZVXMLMsgsRq>",
     {"b\"><A></A>"},
     nullptr,
     "<ZVXML><ZVXMLMsgsRq onError = \"a>"},
    {"element name may start with anything",
     kH + "<<A></<A></ZVXMLMsgsRq>",
     {"<<A></<A>"},
     nullptr},
    {"self-closing without a blank never closes",
     kH + "<A/><B></B></ZVXMLMsgsRq></ZVXML>",
     {},
     kBlockEndNotFound},
    {"self-closing with a blank and no closing tag",
     kH + "<A /><B></B></ZVXMLMsgsRq></ZVXML>",
     {},
     kBlockEndNotFound},
    {"comment between elements",
     kH + "<A></A><!-- note --><B></B></ZVXMLMsgsRq></ZVXML>",
     {},
     kBlockEndNotFound},
    {"a broken partial match is not tried again from the byte that broke it",
     kH + "<A>x</</A>y</A></ZVXMLMsgsRq>",
     {"<A>x</</A>y</A>"},
     nullptr},
    {"stray bracket hides the closing tag",
     kH + "<A>x<</A></ZVXMLMsgsRq></ZVXML>",
     {},
     kBlockEndNotFound},
    {"stray bracket hides the header", "<ZVXML><<ZVXMLMsgsRq></ZVXMLMsgsRq>", {}, kHeaderNotFound},
    {"names as long as a short tag holds and longer",
     kH + "<" + std::string(61, 'N') + " a=\"1\">x</" + std::string(61, 'N') + "><" +
         std::string(62, 'M') + ">y</" + std::string(62, 'M') + "></ZVXMLMsgsRq>",
     {"<" + std::string(61, 'N') + " a=\"1\">x</" + std::string(61, 'N') + "><" +
      std::string(62, 'M') + ">y</" + std::string(62, 'M') + ">"},
     nullptr},
    {"failure loses the chunk being built", kH + "<A></A><B>", {}, kBlockEndNotFound},
    {"failure after full chunks keeps them",
     kH + Elements(0, 100) + "<B>",
     {Elements(0, 100)},
     kBlockEndNotFound},
};

// A NUL wherever the chunker reads fails at once: the chunk it would have
// been in is not handed out, those before it are. What follows the end of
// the request block is never read.
const ChunkCase kNulBytes[] = {
    {"before the header tag", "<ZVXML>\0<ZVXMLMsgsRq>"s + "<A></A></ZVXMLMsgsRq>", {}, kHoldsNul},
    {"inside the header attributes",
     "<ZVXML><ZVXMLMsgsRq a=\"\0\">"s + "<A></A></ZVXMLMsgsRq>",
     {},
     kHoldsNul},
    {"between two elements", kH + "<A></A>\0<B></B></ZVXMLMsgsRq>"s, {}, kHoldsNul},
    {"inside an element's text", kH + "<A>x\0y</A></ZVXMLMsgsRq>"s, {}, kHoldsNul},
    {"right after an element's bracket", kH + "<\0A></A></ZVXMLMsgsRq>"s, {}, kHoldsNul},
    {"inside an element's name", kH + "<A\0B></A></ZVXMLMsgsRq>"s, {}, kHoldsNul},
    {"inside a closing tag", kH + "<AB></A\0B></AB></ZVXMLMsgsRq>"s, {}, kHoldsNul},
    {"between the last element and the block end", kH + "<A></A>\0</ZVXMLMsgsRq>"s, {}, kHoldsNul},
    {"after a full chunk",
     kH + Elements(0, 100) + "\0<B></B></ZVXMLMsgsRq>"s,
     {Elements(0, 100)},
     kHoldsNul},
    {"zero-filled tail of a file cut short",
     kH + Elements(0, 150) + std::string(64, '\0'),
     {Elements(0, 100)},
     kHoldsNul},
    {"after the block end, never read", kH + "<A></A></ZVXMLMsgsRq>\0"s, {"<A></A>"}, nullptr},
};

// Cut points of one well-formed document and the failure each gives.
const ChunkCase kTruncations[] = {
    {"empty data", "", {}, kHeaderNotFound},
    {"inside the header", "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsR", {}, kHeaderNotFound},
    {"after the header tag name", "<ZVXML><ZVXMLMsgsRq", {}, kHeaderEndNotFound},
    {"inside the header attributes",
     "<ZVXML><ZVXMLMsgsRq onError = \"stop",
     {},
     kHeaderEndNotFound},
    {"right after an element's bracket", kH + "\r\n  <", {}, kEndBeforeBracket},
    {"inside an element's name", kH + "\r\n  <AccountQu", {}, kTagUnreadable},
    {"right after an element's name", kH + "\r\n  <AccountQueryRq", {}, kTagUnreadable},
    {"inside a start tag's attributes",
     kH + "\r\n  <AccountQueryRq requestID",
     {},
     kBlockEndNotFound},
    {"inside the element",
     kH + "\r\n  <AccountQueryRq requestID = \"1\"><Max",
     {},
     kBlockEndNotFound},
    {"inside the closing tag", kH + "\r\n  <AccountQueryRq></AccountQueryR", {}, kBlockEndNotFound},
    {"before the closing tag's bracket",
     kH + "\r\n  <AccountQueryRq></AccountQueryRq",
     {},
     kBlockEndNotFound},
    {"after a whole element",
     kH + "\r\n  <AccountQueryRq></AccountQueryRq>",
     {},
     kBlockEndNotFound},
    {"after the block end's bracket", kH + "<A></A>\r\n<", {}, kEndBeforeBracket},
    {"after the block end's slash", kH + "<A></A>\r\n</", {}, kBlockEndNotFound},
    {"inside the block's end tag", kH + "<A></A>\r\n</ZVXMLMsgs", {}, kBlockEndNotFound},
    {"after the block's end tag name", kH + "<A></A>\r\n</ZVXMLMsgsRq", {}, kBlockEndNotFound},
    {"after the blank behind the block's end tag name",
     kH + "<A></A>\r\n</ZVXMLMsgsRq ",
     {"<A></A>"},
     nullptr},
};

// Only the block's own end tag ends the block; any other closing tag where
// an element would begin is damage at its "<", and nothing after it counts.
std::string StrayAfter(const std::string& before, const std::string& tag,
                       const std::string& after = "<B></B>" + std::string(kEnd)) {
  return before + tag + after;
}

// Expects the failure at the "<" of |tag|, whose offset is the length of what stands before it: kH
// + "<A>1</A>" gives kH.size() + 8. The document goes on with a whole element and a proper ending,
// so the failure comes from the tag and not from data running out. |elements| lists the chunks
// that were full by then; the one being gathered is lost.
ChunkCase Stray(const char* name, const std::string& before, const std::string& tag,
                std::vector<std::string> elements = {}) {
  return {name,
          StrayAfter(before, tag),
          std::move(elements),
          kBlockEndNotFound,
          kH,
          static_cast<int64_t>(before.size())};
}

// XML knows four blanks: space, tab, carriage return and line feed. Vertical tab and form feed do
// end an element's name, as a row of kChunkCases shows, but behind the block's name they make the
// tag a stray one. Once a blank has followed the name the block is over, and the rest goes unread,
// even junk without a bracket.
const ChunkCase kBlockEnds[] = {
    Stray("a stray closing tag after the first element", kH + "<A>1</A>", "</Stray>"),
    Stray("a stray closing tag after a full chunk", kH + Elements(0, 100), "</Stray>",
          {Elements(0, 100)}),
    Stray("a stray closing tag after a full chunk and more", kH + Elements(0, 150) + "\r\n",
          "</Stray>", {Elements(0, 100)}),
    Stray("a stray closing tag right after the header", kH, "</Stray>"),
    Stray("a name that begins as the block's", kH + "<A></A>", "</ZVXMLMsgsRqX>"),
    Stray("a name that is the block's cut short", kH + "<A></A>", "</ZVXMLMsgsR>"),
    Stray("the block's name in other letters", kH + "<A></A>", "</zvxmlmsgsrq>"),
    Stray("the document's own end tag", kH + "<A></A>", "</ZVXML>"),
    Stray("a vertical tab is no blank of XML", kH + "<A></A>", "</ZVXMLMsgsRq\v>"),
    Stray("a form feed is none either", kH + "<A></A>", "</ZVXMLMsgsRq\f>"),
    {"the block's end tag with blanks before its bracket",
     kH + "<A></A>\r\n</ZVXMLMsgsRq \r\n\t></ZVXML>",
     {"<A></A>"},
     nullptr},
    {"the block's end tag with a line break behind its name",
     kH + "<A></A></ZVXMLMsgsRq\n>",
     {"<A></A>"},
     nullptr},
    {"whatever follows the blank behind the name is not read",
     kH + "<A></A></ZVXMLMsgsRq junk</Stray>",
     {"<A></A>"},
     nullptr},
    {"a NUL inside the block's end tag", kH + "<A></A></ZVXMLMsg\0sRq>"s, {}, kHoldsNul},
    {"a NUL right behind the block's end tag name", kH + "<A></A></ZVXMLMsgsRq\0>"s, {}, kHoldsNul},
};

class ChunkCaseTest : public ::testing::TestWithParam<ChunkCase> {};

// Where a failure was found: at the NUL, the first one since the chunker
// reads from the start; otherwise every failure is the data ending.
int64_t DamageOffset(const ChunkCase& c) {
  // An offset given by the row goes first. Ask this for rows with a failure only: the next line
  // makes a string of it, which a null pointer does not allow.
  if (c.failedAt >= 0) return c.failedAt;
  if (std::string(c.failure) == kHoldsNul) return static_cast<int64_t>(c.document.find('\0'));
  return static_cast<int64_t>(c.document.size());
}

// Builds a new source on each call, since reading uses a source up. By default one window holds
// the whole document.
zb_test::ChunkingOutcome ChunkerOutcome(const std::string& document,
                                        size_t windowBytes = XmlBufferChunkerInput::kWholeBuffer) {
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()), windowBytes);
  return zb_test::ChunkAll<XmlChunker>(source);
}

zb_test::ChunkingOutcome ScannerOutcome(const std::string& document,
                                        size_t windowBytes = XmlBufferChunkerInput::kWholeBuffer) {
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()), windowBytes);
  return zb_test::ScanAll(source);
}

// Takes no window size: the reading gets the whole document, so its one outcome can be held
// against those of the chunker and scanner in any window.
zb_test::ChunkingOutcome OracleOutcome(const std::string& document) {
  return zb_test::OutcomeOf(zb_test::ReadAsTheChunkerDoes(document));
}

TEST_P(ChunkCaseTest, GivesTheseChunks) {
  const ChunkCase& c = GetParam();
  std::vector<std::string> expected;
  for (const std::string& elements : c.elements) expected.push_back(c.header + elements + kTrailer);

  // The oracle has to meet the hand-written expectations as well, because the window and random
  // tests take its outcome as the right one and would otherwise show mere agreement.
  for (const bool oracle : {false, true}) {
    SCOPED_TRACE(oracle ? "the written algorithm, mended" : "chunker");
    const zb_test::ChunkingOutcome outcome =
        oracle ? OracleOutcome(c.document) : ChunkerOutcome(c.document);
    EXPECT_EQ(outcome.chunks, expected);
    if (c.failure == nullptr) {
      EXPECT_FALSE(outcome.failure) << *outcome.failure;
      // Goes on to the other reader; a row without a failure has no offset to compare.
      continue;
    }
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.failureOffset, DamageOffset(c));
  }
}

// Windows of every size up to the document's put a window's edge at every
// offset: inside the header, inside start and closing tags, on the byte that
// ends a name, and on both sides of every landmark.
TEST_P(ChunkCaseTest, AgreesWithTheMendedAlgorithmWhereverAWindowEnds) {
  const ChunkCase& c = GetParam();
  const zb_test::ChunkingOutcome oracle = OracleOutcome(c.document);
  EXPECT_EQ(ChunkerOutcome(c.document), oracle);
  EXPECT_EQ(ScannerOutcome(c.document), oracle);
  // The largest window equals the document's length. An empty document skips the loop and is
  // covered by the two whole-buffer runs above. ASSERT ends the test at the first window that
  // disagrees.
  for (size_t window = 1; window <= c.document.size(); ++window) {
    SCOPED_TRACE("windows of " + std::to_string(window) + " bytes");
    ASSERT_EQ(ChunkerOutcome(c.document, window), oracle);
    ASSERT_EQ(ScannerOutcome(c.document, window), oracle);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, ChunkCaseTest, ::testing::ValuesIn(kChunkCases),
                         zb_test::RowName());
// Of the cuts in this table, the last alone gives a chunk: a blank behind the block's end tag name
// is enough to end the block, while a cut one byte earlier leaves open how the name goes on and
// loses the gathered element.
INSTANTIATE_TEST_SUITE_P(Truncations, ChunkCaseTest, ::testing::ValuesIn(kTruncations),
                         zb_test::RowName());
INSTANTIATE_TEST_SUITE_P(NulBytes, ChunkCaseTest, ::testing::ValuesIn(kNulBytes),
                         zb_test::RowName());
INSTANTIATE_TEST_SUITE_P(BlockEnds, ChunkCaseTest, ::testing::ValuesIn(kBlockEnds),
                         zb_test::RowName());

// Documents put together at random from the pieces that the cut depends on:
// the landmarks, parts of them, white space, NULs, runs of whole elements
// that fill chunks. The same seed gives the same documents on every run.
TEST(XmlChunkerTest, AgreesWithTheMendedAlgorithmOnDocumentsMadeOfLandmarks) {
  // Pieces such as "</", "A" and ">" can join into tags across their borders. The NUL needs its s
  // suffix, without which it would be an empty string.
  const std::string pieces[] = {"<ZVXMLMsgsRq",
                                "<ZVXMLMsgsRq a=\"b>c\">",
                                ">",
                                "<",
                                "</",
                                "/",
                                "A",
                                "B",
                                " ",
                                "\r\n",
                                "\t",
                                "\v",
                                "\0"s,
                                "\xFF",
                                "<A>",
                                "</A>",
                                "<A ",
                                "<A/>",
                                "<AB>",
                                "</AB>",
                                "</ZVXMLMsgsRq>",
                                "</ZVXMLMsgsRq",
                                "</ZVXMLMsgsR",
                                "</Stray>",
                                "<!-- -->",
                                "<<",
                                "</</A>"};
  std::mt19937 random(20240607);
  // Gives 0 to count - 1. The plain remainder keeps the documents the same with any standard
  // library: the numbers of mt19937 are laid down by the standard, while those of the distribution
  // classes are not.
  const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
  for (int round = 0; round < 4000; ++round) {
    // About two documents in three start with a whole header, so that many rounds get as far as
    // the elements; the others have to find a header among the pieces.
    std::string document = pick(3) != 0 ? kH : "";
    if (pick(4) == 0) {
      // Up to 229 elements, enough to fill two chunks and begin a third.
      for (size_t i = pick(230); i > 0; --i) document += "\r\n<A>x</A>";
    }
    for (size_t i = pick(40); i > 0; --i) document += pieces[pick(std::size(pieces))];
    SCOPED_TRACE("round " + std::to_string(round));
    const zb_test::ChunkingOutcome oracle = OracleOutcome(document);
    for (const size_t window : {XmlBufferChunkerInput::kWholeBuffer, size_t{1}, size_t{2},
                                size_t{3}, size_t{7}, size_t{31}}) {
      SCOPED_TRACE("windows of " + std::to_string(window) + " bytes");
      ASSERT_EQ(ChunkerOutcome(document, window), oracle);
      ASSERT_EQ(ScannerOutcome(document, window), oracle);
    }
  }
}

TEST(XmlChunkerTest, ReadingIntoOneChunkAgainGivesTheSameChunks) {
  const std::string document = Document(250);
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()));
  XmlChunker chunker(source);
  chunker.ReadHeader();
  std::vector<std::string> chunks;
  // The same object serves each call, so text left over from the chunk before would show up as a
  // difference. The three chunks hold 100, 100 and 50 elements.
  RequestChunk chunk;
  while (chunker.ReadNextChunk(chunk)) chunks.push_back(chunk);
  EXPECT_EQ(chunks, ChunkerOutcome(document).chunks);
  EXPECT_EQ(chunker.GetCount(), 252);
}

TEST(XmlChunkerTest, TellsWhereItFoundWhatItCut) {
  const std::string document =
      kH + "\r\n  <A x=\"1\">a</A>\r\n<BB\t>b</BB> \r\n</ZVXMLMsgsRq></ZVXML>";
  // A line break and two blanks, 4 bytes, come before "<A"; the span leaves them out although the
  // chunk's text holds them. The first element is 14 bytes long and a line break follows it, so
  // the second starts 16 further on. A span's end is one past the closing bracket.
  const int64_t a = static_cast<int64_t>(kH.size()) + 4;
  const int64_t bb = a + 16;
  Chunking chunking(document);
  chunking.chunker().ReadHeader();
  ChunkSpans spans;
  // An entry as if left from earlier use, to show that the call clears the spans before it fills
  // them.
  spans.elements.push_back({"stale", 1, 2});
  ASSERT_TRUE(chunking.chunker().GetNextChunk(&spans));
  EXPECT_EQ(spans.elements, (std::vector<ElementSpan>{{"A", a, a + 14}, {"BB", bb, bb + 11}}));
  EXPECT_EQ(document.substr(static_cast<size_t>(bb), 11), "<BB\t>b</BB>");
  EXPECT_FALSE(spans.unfinished);
  EXPECT_EQ(spans.blockEnd, static_cast<int64_t>(document.find("</ZVXMLMsgsRq>")));
  EXPECT_EQ(chunking.chunker().blockEnd(), spans.blockEnd);
  // The call that finds nothing left tells nothing.
  EXPECT_FALSE(chunking.chunker().GetNextChunk(&spans));
  EXPECT_TRUE(spans.elements.empty());
  EXPECT_FALSE(spans.blockEnd);
}

// A second look at a chunk, by a chunker that never read the header: over
// the chunk's own text after its header, and over the document from where
// the chunk's read began.
TEST(XmlChunkerTest, ScansAChunkAgainWithoutTheHeader) {
  const std::string document = Document(230);
  Chunking chunking(document);
  chunking.chunker().ReadHeader();
  const size_t bodyInChunk = chunking.chunker().header().size();
  // Where the chunk's text begins in the document: right after the header at first, later at the
  // end of the previous chunk's last element, so that white space between two chunks counts to the
  // second.
  int64_t textStart = static_cast<int64_t>(bodyInChunk);
  ChunkSpans spans;
  for (std::optional<RequestChunk> chunk; (chunk = chunking.chunker().GetNextChunk(&spans));) {
    SCOPED_TRACE("the chunk from " + std::to_string(textStart));
    // Keeps the trailer, whose end tag closes the block when the last chunk's 30 elements are
    // scanned.
    const std::string body = chunk->substr(bodyInChunk);
    // Seven bytes are fewer than a tag such as "<MaxReturned>" has, so window edges fall inside
    // tags.
    XmlBufferChunkerInput ownText(body.data(), static_cast<int32_t>(body.size()), 7);
    XmlBufferChunkerInput inDocument(document.data(), static_cast<int32_t>(document.size()), 7);
    inDocument.Skip(textStart);
    // The shift turns a source's offsets into the document's. The chunk's own text starts at 0 and
    // needs textStart added; the source over the document needs nothing. textStart lies past the
    // header and so is not 0, which lets the shift also pick the source.
    for (const int64_t shift : {textStart, int64_t{0}}) {
      XmlChunker again(shift != 0 ? static_cast<XmlChunkerInput&>(ownText) : inDocument);
      ChunkSpans seen;
      int64_t elementsEnd = 0;
      ASSERT_TRUE(again.ScanNextChunk(elementsEnd, nullptr, &seen));
      for (ElementSpan& element : seen.elements) {
        element.start += shift;
        element.end += shift;
      }
      EXPECT_EQ(seen.elements, spans.elements);
      EXPECT_EQ(elementsEnd + shift, spans.elements.back().end);
    }
    textStart = spans.elements.back().end;
  }
}

TEST(XmlChunkerTest, AfterAFailureTellsTheElementsReadAndTheOneItLiesIn) {
  // "<A></A>" is 7 bytes long, so this is where the text after the first element begins. An
  // unfinished element carries the part of its name that was read and an end of 0, since none was
  // found. Trouble between elements, or in a closing tag that stands in an element's place, leaves
  // no unfinished element.
  const int64_t second = static_cast<int64_t>(kH.size()) + 7;
  const struct {
    const char* name;
    std::string document;
    std::optional<ElementSpan> unfinished;
  } rows[] = {
      {"data ending in a name", kH + "<A></A><BCD", ElementSpan{"BCD", second, 0}},
      {"data ending right after the bracket", kH + "<A></A><", ElementSpan{"", second, 0}},
      {"data ending inside the element", kH + "<A></A><BC x>1</B", ElementSpan{"BC", second, 0}},
      {"a NUL in the name", kH + "<A></A><BC\0D></BCD>"s, ElementSpan{"BC", second, 0}},
      {"a NUL before the next element", kH + "<A></A>\0<B></B>"s, std::nullopt},
      {"a stray closing tag", kH + "<A></A></B><C></C></ZVXMLMsgsRq>", std::nullopt},
      {"data ending in the block's end tag", kH + "<A></A></ZVXMLM", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Chunking chunking(row.document);
    chunking.chunker().ReadHeader();
    ChunkSpans spans;
    EXPECT_THROW(chunking.chunker().GetNextChunk(&spans), NarrowFailure);
    // The chunk is lost to the failure, but the spans still tell which elements were read whole.
    EXPECT_EQ(spans.elements, (std::vector<ElementSpan>{{"A", second - 7, second}}));
    EXPECT_EQ(spans.unfinished, row.unfinished);
    EXPECT_FALSE(spans.blockEnd);
  }
}

// A document read four bytes at a time whose window at |failAt| cannot be
// read, as a file that fails half way.
class FailingWindows : public XmlWindowedChunkerInput {
 public:
  // The base takes the length before |bytes| is moved from, because a base class is initialised
  // ahead of the members.
  FailingWindows(std::string bytes, int64_t failAt)
      : XmlWindowedChunkerInput(static_cast<int64_t>(bytes.size())),
        bytes_(std::move(bytes)),
        failAt_(failAt) {}

 private:
  std::string_view FillWindow(int64_t offset) override {
    // The window covers |offset| up to but not including offset + 4 and fails as a whole when
    // failAt_ lies in it, so up to three bytes before failAt_ are lost with it.
    if (offset <= failAt_ && failAt_ < offset + 4) {
      throw NarrowFailure{"Internal error: Unable to read input file."};
    }
    // substr shortens the last window to what is left. The view points into bytes_, so it stays
    // good while the source lives.
    return std::string_view(bytes_).substr(static_cast<size_t>(offset), 4);
  }

  std::string bytes_;
  int64_t failAt_;
};

TEST(XmlChunkerTest, AReadThatFailsInsideAnElementLeavesItUnfinished) {
  // Seven bytes of element and four blanks. The offsets below work wherever a window starts: the
  // one holding second + 4 begins at second + 1 at the earliest, so "<" has been read; the one
  // holding second + 14 begins behind the start tag, which is 11 bytes long; the one holding
  // second - 1 begins no earlier than the first blank, when the first element is whole.
  const int64_t second = static_cast<int64_t>(kH.size()) + 11;
  const std::string document = kH + "<A></A>    <BCDEFGH x>12345678</BCDEFGH></ZVXMLMsgsRq>";
  const struct {
    const char* name;
    int64_t failAt;
    // A read that fails inside the name leaves the name empty, unlike data that ends there, where
    // the part read is kept.
    std::optional<ElementSpan> unfinished;
  } rows[] = {
      {"in the name", second + 4, ElementSpan{"", second, 0}},
      {"in the content", second + 14, ElementSpan{"BCDEFGH", second, 0}},
      {"between the elements", second - 1, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FailingWindows source(document, row.failAt);
    XmlChunker chunker(source);
    chunker.ReadHeader();
    ChunkSpans spans;
    EXPECT_THROW(chunker.GetNextChunk(&spans), NarrowFailure);
    EXPECT_EQ(spans.unfinished, row.unfinished);
  }
}

// Each mend, applied alone to the written algorithm's reading, departs from
// it where its comment says, and the chunker reads as all of them together.
TEST(WrittenAlgorithmTest, EachMendDepartsFromItWhereItSays) {
  using Mend = zb_test::LiteralReading (*)(zb_test::LiteralReading);
  const struct {
    const char* name;
    std::string document;
    Mend mend;
    // In the first row the written algorithm ends a chunk at the block's "</" and goes on behind
    // the slash, which is how "ZVXMLMsgsRq>" gets into the next chunk. In the NUL row the chunk
    // stops at "<A>x", the byte before the NUL.
    std::vector<std::string> writtenElements;  // of each chunk, unmended
    std::vector<std::string> mendedElements;
    const char* mendedFailure;
  } rows[] = {
      {"reading on after the block's end",
       kH + "<A></A></ZVXMLMsgsRq><B></B></ZVXML>",
       zb_test::WithNothingReadAfterBlockEnd,
       {"<A></A>", "ZVXMLMsgsRq><B></B>"},
       {"<A></A>"},
       nullptr},
      {"a stray closing tag ending the block",
       kH + "<A>1</A></Stray><A>2</A></ZVXMLMsgsRq>",
       zb_test::WithOnlyOwnEndTagEndingBlock,
       {"<A>1</A>", "Stray><A>2</A>"},
       {},
       kBlockEndNotFound},
      {"a NUL cutting a chunk short",
       kH + "<A>x\0y</A><B></B></ZVXMLMsgsRq>"s,
       zb_test::WithNulAsDamage,
       {"<A>x"},
       {},
       kHoldsNul},
      {"data ending between elements",
       kH + "<A></A>\r\n",
       zb_test::WithDataEndAsDamage,
       {"<A></A>"},
       {},
       kBlockEndNotFound},
  };
  const auto chunks = [](const std::vector<std::string>& elements) {
    std::vector<std::string> made;
    for (const std::string& text : elements) made.push_back(Chunk(text));
    return made;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const zb_test::LiteralReading written = zb_test::ReadLiterally(row.document);
    const zb_test::ChunkingOutcome unmended = zb_test::OutcomeOf(written);
    EXPECT_EQ(unmended.chunks, chunks(row.writtenElements));
    // Read as written, none of the four rows reports a failure. Three of the mends add one; the
    // first just stops the reading at the block's end.
    EXPECT_FALSE(unmended.failure);
    const zb_test::ChunkingOutcome mended = zb_test::OutcomeOf(row.mend(written));
    EXPECT_EQ(mended.chunks, chunks(row.mendedElements));
    // A null pointer cannot be made into a std::string, so it becomes an empty optional here.
    EXPECT_EQ(mended.failure, row.mendedFailure == nullptr
                                  ? std::nullopt
                                  : std::optional<std::string>(row.mendedFailure));
    EXPECT_EQ(ChunkerOutcome(row.document), OracleOutcome(row.document));
  }
}

TEST(XmlChunkerTest, MessagesKeepTheirTwoBlanks) {
  for (const char* message : {kHeaderNotFound, kHeaderEndNotFound, kEndBeforeBracket,
                              kTagUnreadable, kBlockEndNotFound, kHoldsNul}) {
    EXPECT_NE(std::string(message).find(".  Perhaps the file is incomplete or corrupt."),
              std::string::npos)
        << message;
  }
}

TEST(XmlChunkerTest, HeaderIsTheWholeStartTagEvenBeforeALongPrologue) {
  // These blanks have to come back in the header, which starts at the first byte of the data and
  // not at the tag. The line break behind the tag is left out of it, as it belongs to the element.
  const std::string prologue(5000, ' ');
  Chunking chunking(prologue + "<ZVXMLMsgsRq>\n<A></A></ZVXMLMsgsRq>");
  chunking.chunker().ReadHeader();
  EXPECT_EQ(chunking.chunker().header(), prologue + "<ZVXMLMsgsRq>");
  // Compares addresses: the chunker must hand back the caller's own source and not a copy.
  EXPECT_EQ(&chunking.chunker().input(), &chunking.source());
}

TEST(XmlChunkerTest, OffsetsCountFromTheStartOfTheSourcesData) {
  const std::string document = "\xEF\xBB\xBF"s + kH + "<A>\0</A></ZVXMLMsgsRq>"s;
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()));
  // Steps over the byte order mark before the chunker is made. The failure's offset still counts
  // these three bytes, since it is compared with a find from the document's first byte.
  source.Skip(3);
  XmlChunker chunker(source);
  chunker.ReadHeader();
  try {
    chunker.GetNextChunk();
    // Reached when nothing was thrown; without it the test would pass with nothing checked.
    FAIL() << "the NUL went through";
  } catch (const NarrowFailure& failure) {
    EXPECT_STREQ(failure.text, kHoldsNul);
    EXPECT_EQ(failure.byteOffset, static_cast<int64_t>(document.find('\0')));
  }
}

TEST(XmlChunkerTest, PercentReadAfterEachChunkGrows) {
  Chunking chunking(Document(250));
  chunking.chunker().ReadHeader();
  std::vector<int64_t> percents;
  while (chunking.chunker().GetNextChunk()) percents.push_back(chunking.source().GetPercentRead());
  ASSERT_EQ(percents.size(), 3u);
  EXPECT_LT(percents[0], percents[1]);
  EXPECT_LT(percents[1], percents[2]);
  EXPECT_LT(percents[2], 100);  // "</ZVXML>" is never read
}

}  // namespace
}  // namespace zb
