/*
 * Holds the check of a request document to its promises: what it counts as submitted, which damage
 * it names first, at which byte, and what it says an import would do. Documents are put together
 * in memory from a header, numbered customer requests and an end, so an expected offset can be
 * computed from the text before the damage. CheckRequestDocument cuts such a document into
 * elements and chunks of 100 and hands header, elements and end to a PieceVerifier, either its own
 * or one passed in. The tests pass in verifiers that look for a marker, record their calls or read
 * in order. The later tests compare whole reports of one document read in different ways, which
 * must be identical.
 */
#include "request_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "checksummed_source.h"
#include "content_checksum.h"
#include "segmentation/xml_chunker_input.h"
#include "xml_piece_verifier.h"

namespace zvimport {
namespace {

// There is no encoding declaration here, so documents built on this header are read in the ANSI
// code page and bytes beyond ASCII are accepted as they are. The XML declaration takes the first
// 22 characters; tests that need another declaration put it before kHeader.substr(22).
const std::string kHeader =
    "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">";
// Begins with a line break, so the end piece that a verifier gets, which starts at the "</",
// equals kEnd.substr(1).
const std::string kEnd = "\n</ZVXMLMsgsRq>\n</ZVXML>\n";

// The line break comes first, so an element appended to some text has its "<" at the size of that
// text plus 1, and Customer(id).substr(1) is the element alone. Many expected offsets below rest
// on this.
std::string Customer(int id) {
  return "\n<CustomerAddRq requestID = \"" + std::to_string(id) + "\"><CustomerAdd><Name>C" +
         std::to_string(id) + "</Name></CustomerAdd></CustomerAddRq>";
}

// The second argument is a count, not the last id: Customers(3, 5) makes the ids 3 to 7, and
// Customers(152, 160) makes 160 elements, up to id 311.
std::string Customers(int first, int count) {
  std::string text;
  for (int id = first; id < first + count; ++id) text += Customer(id);
  return text;
}

// Offsets in a report are signed 64-bit numbers; converting here keeps the sums and comparisons
// below free of mixed signedness.
int64_t Size(const std::string& text) { return static_cast<int64_t>(text.size()); }

// Expected wherever the search for an end tag fails: when the data stops, when a closing tag is
// misspelt, and when a stray closing tag stands where the next element should begin.
const std::string kEndOfBlockMessage =
    "Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete or "
    "corrupt.";

// Negative, so it cannot be mistaken for an offset; the test that walks the cases replaces it with
// the size of the document.
constexpr int64_t kEndOfData = -1;

// One document with the report expected for it. The constructor's defaults let a sound case end at
// its empty message, and let damage that runs to the end of the data leave out its offset. Counts
// and chunks are given for damaged documents too, since the report still tells what came before
// the damage.
struct CheckCase {
  // What an import submits: all of a sound document, or what goes before
  // the damage. For damaged ones: the message, or a part of it; where the
  // damage is found (kEndOfData: the end of the data); the element that
  // holds it (0: none), that element's name and the offset of its "<" (-1:
  // none), and what an import without the check makes of it.
  CheckCase(const char* name, std::string document, std::vector<ElementTally> elements,
            int64_t chunks, std::string message, int64_t failedAt = kEndOfData,
            int32_t failedElement = 0, std::string failedName = "", int64_t failedStart = -1,
            DamageEffect effect = DamageEffect::kImportStops)
      : name(name),
        document(std::move(document)),
        elements(std::move(elements)),
        chunks(chunks),
        message(std::move(message)),
        failedAt(failedAt),
        failedElement(failedElement),
        failedName(std::move(failedName)),
        failedStart(failedStart),
        effect(effect) {}

  const char* name;
  std::string document;
  std::vector<ElementTally> elements;
  int64_t chunks;
  // Empty means that the document is sound; the fields after it are then not looked at.
  std::string message;
  int64_t failedAt;
  int32_t failedElement;
  std::string failedName;
  int64_t failedStart;
  DamageEffect effect;
};

// Three tests share this table: the one that compares each report with the values given here, and
// the two that compare different readings of the same document. A case added here is therefore
// also read through small windows and by several threads.
std::vector<CheckCase> Cases() {
  // Of the 150 customers the first 100 fill a chunk. The other 50 share an unfinished chunk with
  // the element that is cut, so the case expects one chunk and 100 elements, not 150.
  const std::string cut = kHeader + Customers(1, 150) + "\n<VendorAddRq><VendorAdd><Name>Ö";
  // The closing tag differs from the opening one in its last letter alone. Names are compared with
  // case, so the search for the end of element 3 runs on over the five customers and the end of
  // the block until the data is used up.
  const std::string broken = kHeader + Customers(1, 2) +
                             "\n<InvoiceAddRq><InvoiceAdd></InvoiceAdd></InvoiceAddRQ>" +
                             Customers(3, 5) + kEnd;
  // Stops exactly where the NUL byte goes, so that its size is the offset of the damage. The byte
  // is then added as a std::string of length 1, because a literal converted to a string would end
  // at it.
  const std::string beforeNul = kHeader + Customers(1, 150) + "\n<CustomerAddRq><Name>A";
  const std::string utf8Header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  // Ends right behind the opening quote of the encoding, so its size, three mark bytes included,
  // is the offset of the label. The cases in which mark and label disagree expect the damage
  // there.
  const std::string marked = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"";
  // The bare ampersand stands before the place of the control character in the same element. The
  // case expects the offset of the control character all the same.
  const std::string beforeControl = kHeader + Customer(1) + "\n<VendorAddRq><Name>Fish & Chips";
  // Two kinds of damage in one element: </B> closes nothing, and the byte appended after "Caf" is
  // not UTF-8. The second one is expected, at the size of this string.
  const std::string beforeLatin1 = "\xEF\xBB\xBF" + utf8Header + "\n<VendorAddRq><A></B>Caf";
  // Numbers added to a size count the bytes up to the damage. "\n</ZVXMLMsgsRq>" is 15 bytes, so a
  // NUL right behind the block is at + 15, and at + 16 when an "x" stands between.
  // "\n<VendorAddRq><Name>Caf" is 1 + 13 + 6 + 3 = 23 bytes, and a byte order mark adds 3 more.
  return {
      {"empty request block", kHeader + kEnd, {}, 0, ""},
      {"mixed kinds in order of first appearance",
       kHeader + Customer(1) + "\n<VendorAddRq><VendorAdd/></VendorAddRq>" + Customer(2) + kEnd,
       {{"CustomerAddRq", 2}, {"VendorAddRq", 1}},
       1,
       ""},
      {"exactly 100 elements make one chunk",
       kHeader + Customers(1, 100) + kEnd,
       {{"CustomerAddRq", 100}},
       1,
       ""},
      {"250 elements make three chunks",
       kHeader + Customers(1, 250) + kEnd,
       {{"CustomerAddRq", 250}},
       3,
       ""},
      // A document that simply stops was cut short: nothing of it is sound,
      // and the chunk being made when the data ran out is never submitted.
      {"data that stops between elements",
       kHeader + Customers(1, 3),
       {},
       0,
       kEndOfBlockMessage,
       kEndOfData,
       4},
      {"no header",
       "<ZVXML></ZVXML>",
       {},
       0,
       "Internal error: Unable to find the header of the xml file.  Perhaps the file is "
       "incomplete or corrupt."},
      {"header without its end",
       "<ZVXML><ZVXMLMsgsRq onError",
       {},
       0,
       "Internal error: Unable to find the end of the header in the xml file.  Perhaps the file is "
       "incomplete or corrupt."},
      // The elements read before the failure in the same chunk never made a chunk.
      {"cut right after a \"<\"",
       kHeader + Customers(1, 2) + "\n<",
       {},
       0,
       "Internal error: Unable to read tag from xml file, end-of-file encountered before opening "
       "bracket.  Perhaps the file is incomplete or corrupt.",
       kEndOfData,
       3,
       "",
       Size(kHeader + Customers(1, 2)) + 1},
      {"cut inside a name",
       kHeader + Customer(1) + "\n<Invoi",
       {},
       0,
       "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or "
       "corrupt.",
       kEndOfData,
       2,
       "Invoi",
       Size(kHeader + Customer(1)) + 1},
      {"cut inside the 151st element",
       cut,
       {{"CustomerAddRq", 100}},
       1,
       kEndOfBlockMessage,
       kEndOfData,
       151,
       "VendorAddRq",
       Size(kHeader + Customers(1, 150)) + 1},
      {"misspelt closing tag runs to the end",
       broken,
       {},
       0,
       kEndOfBlockMessage,
       kEndOfData,
       3,
       "InvoiceAddRq",
       Size(kHeader + Customers(1, 2)) + 1},
      {"self-closing element takes the slash into its name",
       kHeader + "\n<CustomerAddRq/>" + Customer(2) + kEnd,
       {},
       0,
       kEndOfBlockMessage,
       kEndOfData,
       1,
       "CustomerAddRq/",
       Size(kHeader) + 1},
      {"a byte order mark is skipped but counted in offsets",
       "\xEF\xBB\xBF" + kHeader + Customer(1) + "\n<Cu",
       {},
       0,
       "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or "
       "corrupt.",
       kEndOfData,
       2,
       "Cu",
       3 + Size(kHeader + Customer(1)) + 1},
      {"a NUL byte in the 151st element",
       beforeNul + std::string(1, '\0') + "</CustomerAddRq>" + kEnd,
       {{"CustomerAddRq", 100}},
       1,
       "Internal error: The xml file holds a NUL character.  Perhaps the file is incomplete or "
       "corrupt.",
       Size(beforeNul),
       151,
       "CustomerAddRq",
       Size(kHeader + Customers(1, 150)) + 1},
      {"a control character in the text before an element",
       kHeader + "\n\x01" + Customer(1) + kEnd,
       {},
       0,
       "the control character U+0001",
       Size(kHeader) + 1,
       1,
       "CustomerAddRq",
       Size(kHeader) + 3,
       DamageEffect::kProductRefuses},
      {"bytes that are not UTF-8 in a marked UTF-8 document",
       "\xEF\xBB\xBF" + utf8Header + Customer(1) +
           "\n<VendorAddRq><Name>Caf\xE9</Name></VendorAddRq>" + kEnd,
       {},
       0,
       "the byte 0xE9 here does not begin a UTF-8 character",
       Size(utf8Header + Customer(1)) + 3 + 23,
       2,
       "VendorAddRq",
       Size(utf8Header + Customer(1)) + 3 + 1,
       DamageEffect::kImportStops},
      // Declared but not UTF-8: an import reads the whole file in the ANSI
      // code page.
      {"bytes that are not UTF-8 in a declared UTF-8 document",
       utf8Header + Customer(1) + "\n<VendorAddRq><Name>Caf\xE9</Name></VendorAddRq>" + kEnd,
       {{"CustomerAddRq", 1}, {"VendorAddRq", 1}},
       1,
       ""},
      {"the same bytes in an ANSI document",
       kHeader + "\n<VendorAddRq><Name>Caf\xE9</Name></VendorAddRq>" + kEnd,
       {{"VendorAddRq", 1}},
       1,
       ""},
      {"a byte order mark that contradicts the declaration",
       marked + "ISO-8859-1\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" +
           "\n<VendorAddRq><Name>Caf\xC3\xA9</Name></VendorAddRq>" + kEnd,
       {},
       0,
       "begins with a UTF-8 byte order mark, but its XML declaration says "
       "encoding=\"ISO-8859-1\"",
       Size(marked),
       0,
       "",
       -1,
       DamageEffect::kProductRefuses},
      {"a byte order mark that the declaration confirms",
       marked + "utf-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" + Customer(1) + kEnd,
       {{"CustomerAddRq", 1}},
       1,
       ""},
      // Other labels of UTF-8 confirm it as well.
      {"a byte order mark and the label UTF8",
       marked + "UTF8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" +
           "\n<VendorAddRq><Name>Caf\xC3\xA9</Name></VendorAddRq>" + kEnd,
       {{"VendorAddRq", 1}},
       1,
       ""},
      {"a byte order mark and the label unicode-1-1-utf-8",
       marked + "unicode-1-1-utf-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" + Customer(1) + kEnd,
       {{"CustomerAddRq", 1}},
       1,
       ""},
      // Where the document holds ASCII alone, both readings give the same
      // characters.
      {"a byte order mark and us-ascii over ASCII alone",
       marked + "us-ascii\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" + Customers(1, 10) + kEnd,
       {{"CustomerAddRq", 10}},
       1,
       ""},
      {"a byte order mark and us-ascii over a character beyond it",
       marked + "us-ascii\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" +
           "\n<VendorAddRq><Name>Caf\xC3\xA9</Name></VendorAddRq>" + kEnd,
       {},
       0,
       "begins with a UTF-8 byte order mark, but its XML declaration says "
       "encoding=\"us-ascii\"",
       Size(marked),
       0,
       "",
       -1,
       DamageEffect::kProductRefuses},
      {"a byte order mark and an unknown label over ASCII alone",
       marked + "x-no-such-thing\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" + Customer(1) + kEnd,
       {},
       0,
       "its XML declaration says encoding=\"x-no-such-thing\"",
       Size(marked),
       0,
       "",
       -1,
       DamageEffect::kProductRefuses},
      // Only the block's own end tag ends the block: an import that took any
      // closing tag for it would drop everything after it in silence.
      {"a stray closing tag after the first element",
       kHeader + Customer(1) + "\n</Stray>" + Customers(2, 3) + kEnd,
       {},
       0,
       kEndOfBlockMessage,
       Size(kHeader + Customer(1)) + 1,
       2},
      {"a stray closing tag after element 150",
       kHeader + Customers(1, 150) + "\n</CustomerAddRq>" + Customers(151, 3) + kEnd,
       {{"CustomerAddRq", 100}},
       1,
       kEndOfBlockMessage,
       Size(kHeader + Customers(1, 150)) + 1,
       151},
      {"the block's end tag with blanks before its bracket",
       kHeader + Customers(1, 2) + "\n</ZVXMLMsgsRq\n  >\n</ZVXML>\n",
       {{"CustomerAddRq", 2}},
       1,
       ""},
      // What the screen refuses is named first, also where the reading by
      // XML's rules refuses the piece at an earlier byte.
      {"a control character after a bare ampersand",
       beforeControl + "\x01</Name></VendorAddRq>" + kEnd,
       {},
       0,
       "the control character U+0001",
       Size(beforeControl),
       2,
       "VendorAddRq",
       Size(kHeader + Customer(1)) + 1,
       DamageEffect::kProductRefuses},
      {"bytes that are not UTF-8 after an end tag that matches nothing",
       beforeLatin1 + "\xE9</A></VendorAddRq>" + kEnd,
       {},
       0,
       "the byte 0xE9 here does not begin a UTF-8 character",
       Size(beforeLatin1),
       1,
       "VendorAddRq",
       Size(utf8Header) + 3 + 1,
       DamageEffect::kImportStops},
      {"a NUL byte after text at the end",
       kHeader + Customer(1) + "\n</ZVXMLMsgsRq>x" + std::string(1, '\0') + "</ZVXML>",
       {{"CustomerAddRq", 1}},
       1,
       "holds a NUL byte",
       Size(kHeader + Customer(1)) + 16,
       0,
       "",
       -1,
       DamageEffect::kImportCompletes},
      {"a NUL byte after the last element",
       kHeader + Customer(1) + "\n</ZVXMLMsgsRq>" + std::string(1, '\0') + "</ZVXML>",
       {{"CustomerAddRq", 1}},
       1,
       "holds a NUL byte",
       Size(kHeader + Customer(1)) + 15,
       0,
       "",
       -1,
       DamageEffect::kImportCompletes},
  };
}

TEST(RequestCheckTest, ReportsWhatTheChunkerMakesOfEachDocumentAndTheFirstDamage) {
  for (const CheckCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const CheckReport report = CheckRequestDocument(c.document.data(), Size(c.document));
    EXPECT_EQ(report.size, Size(c.document));
    // Expected for each case, also for those whose damage is found before the reading by XML's
    // rules has anything to read.
    EXPECT_TRUE(report.wellFormednessChecked);
    EXPECT_EQ(report.chunkCount, c.chunks);
    // An assertion rather than an expectation, since the loop below indexes both lists by the same
    // number. It ends the whole test, so the cases after a mismatch are not run.
    ASSERT_EQ(report.elements.size(), c.elements.size());
    int64_t total = 0;
    for (size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(report.elements[i].name, c.elements[i].name);
      EXPECT_EQ(report.elements[i].count, c.elements[i].count);
      total += c.elements[i].count;
    }
    EXPECT_EQ(report.elementCount, total);
    // A sound document has no failure to look into, so the loop goes on before anything below
    // dereferences it. The message streamed in the next line is evaluated when the expectation
    // fails, and then a failure exists.
    if (c.message.empty()) {
      EXPECT_FALSE(report.failure) << report.failure->message;
      continue;
    }
    ASSERT_TRUE(report.failure);
    // A search for a part of the message, because many cases give just the words that tell one
    // kind of damage from another.
    EXPECT_NE(report.failure->message.find(c.message), std::string::npos)
        << report.failure->message;
    EXPECT_EQ(report.failure->at.offset, c.failedAt == kEndOfData ? Size(c.document) : c.failedAt);
    EXPECT_EQ(report.failure->elementIndex, c.failedElement);
    EXPECT_EQ(report.failure->elementName, c.failedName);
    EXPECT_EQ(report.failure->effect, c.effect);
    if (c.failedStart < 0) {
      EXPECT_FALSE(report.failure->elementStart);
    } else {
      ASSERT_TRUE(report.failure->elementStart);
      EXPECT_EQ(report.failure->elementStart->offset, c.failedStart);
      // Tests the table itself: the start computed for the case must fall on a "<" of the
      // document. A wrong sum in a case shows up here even if the report agrees with it.
      EXPECT_EQ(c.document[static_cast<size_t>(c.failedStart)], '<');
    }
  }
}

// Stands in for the reading by XML's rules: finds |marker| in a piece and
// reports it there. Keeps every piece it was given.
class MarkerVerifier : public PieceVerifier {
 public:
  explicit MarkerVerifier(std::string marker) : marker_(std::move(marker)) {}

  // The header goes through the same search as the other pieces and becomes the first entry of
  // pieces, so a marker in the header is reported before any element is read.
  std::optional<PieceDamage> Start(const PieceContext& context) override {
    headerUtf8 = context.utf8;
    return Find(context.header);
  }
  std::optional<PieceDamage> Verify(std::string_view element) override { return Find(element); }
  std::optional<PieceDamage> VerifyEnd(std::string_view end) override { return Find(end); }
  bool ReadsXml() const override { return true; }

  // Copies, not views, so that a test can compare them after the check has returned, whatever has
  // become of the memory the views pointed to.
  std::vector<std::string> pieces;
  bool headerUtf8 = false;

 private:
  // Records the piece before searching it, so the piece with the damage is kept as well. The
  // offset returned counts from the start of the piece; placing it in the document is the work of
  // the check.
  std::optional<PieceDamage> Find(std::string_view piece) {
    pieces.emplace_back(piece);
    const size_t found = piece.find(marker_);
    if (found == std::string_view::npos) return std::nullopt;
    return PieceDamage{static_cast<int64_t>(found), "Marker found."};
  }

  std::string marker_;
};

// A marker that occurs nowhere lets the check run to its end, so the recorded pieces are the full
// sequence of calls: header, two elements, end. Comparing whole vectors also catches a piece that
// is handed over twice or with the line break before it.
TEST(RequestCheckTest, VerifierGetsTheHeaderThenEachElementAloneThenTheEnd) {
  const std::string header =
      "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n<!DOCTYPE ZVXML PUBLIC '-//X//Y' >\n"
      "<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">";
  const std::string document = header + Customers(1, 2) + kEnd;
  MarkerVerifier verifier("no such marker");
  const CheckReport report = CheckRequestDocument(document.data(), Size(document), verifier);
  EXPECT_FALSE(report.failure) << report.failure->message;
  EXPECT_TRUE(report.wellFormednessChecked);
  EXPECT_FALSE(verifier.headerUtf8);
  // The header as written, declarations and all; the end from its "</" on.
  EXPECT_EQ(verifier.pieces, (std::vector<std::string>{header, Customer(1).substr(1),
                                                       Customer(2).substr(1), kEnd.substr(1)}));
}

TEST(RequestCheckTest, PlacesWhatTheVerificationFindsInTheDocument) {
  const std::string utf8Header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  // Bytes and characters part ways before <Bad/>: the two ideographs take three bytes each, the
  // emoji four and the accented letter two. An offset counted in characters or in UTF-16 units
  // would miss the expected one.
  const std::string badElement =
      "\n<InvoiceAddRq>\r\n  <Memo>日本 \xF0\x9F\x98\x80 é</Memo>\r\n  <Line><Bad/></Line>\n"
      "</InvoiceAddRq>";
  struct Row {
    const char* name;
    std::string document;
    std::string marker;
    int64_t at;
    // Counted from 1 through the document; 0 stands for the header or the end, which belong to no
    // request.
    int32_t element;
    DamageEffect effect;
    // Submitted without the check.
    int64_t chunks;
    int64_t elements;
  };
  // The marker follows "\n</ZVXMLMsgsRq>\n", which is 16 bytes, hence the + 16 in the row for the
  // end.
  const std::string tail = "\n</ZVXMLMsgsRq>\n<!--RQ-->\n</ZVXML>\n";
  // The place of the damage decides what is counted. In the header it leaves nothing to submit; in
  // element 151 it leaves the first full chunk of 100; behind the block both chunks and all 150
  // elements count, and the import completes.
  const Row rows[] = {
      {"element 151, after CRLF lines and characters beyond the basic plane",
       utf8Header + Customers(1, 150) + badElement + kEnd, "<Bad/>",
       Size(utf8Header + Customers(1, 150) + badElement.substr(0, badElement.find("<Bad/>"))), 151,
       DamageEffect::kProductRefuses, 1, 100},
      {"the header", utf8Header + Customers(1, 150) + kEnd, "<ZVXMLMsgsRq>", Size(utf8Header) - 13,
       0, DamageEffect::kProductRefuses, 0, 0},
      {"the end", utf8Header + Customers(1, 150) + tail, "<!--RQ-->",
       Size(utf8Header + Customers(1, 150)) + 16, 0, DamageEffect::kImportCompletes, 2, 150},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MarkerVerifier verifier(row.marker);
    const CheckReport report =
        CheckRequestDocument(row.document.data(), Size(row.document), verifier);
    ASSERT_TRUE(report.failure);
    // The text before the marker's own sentence is added by the check, which names the piece in
    // front of it; the part searched for is common to header, element and end.
    EXPECT_NE(report.failure->message.find("not well-formed XML. Marker found."), std::string::npos)
        << report.failure->message;
    EXPECT_EQ(report.failure->at.offset, row.at);
    EXPECT_EQ(report.failure->elementIndex, row.element);
    EXPECT_EQ(report.failure->effect, row.effect);
    EXPECT_EQ(report.chunkCount, row.chunks);
    EXPECT_EQ(report.elementCount, row.elements);
  }
}

TEST(RequestCheckTest, ReportsTheFirstDamagedElementBeforeALaterCut) {
  // Vendor request 121 is damaged and element 123 is cut in its name. Both fall into the second
  // chunk, which the cut keeps from being completed, so the elements of an unfinished chunk have
  // to be verified too. Otherwise the later cut would be reported, with kImportStops as its
  // effect.
  const std::string document =
      kHeader + Customers(1, 120) + "\n<VendorAddRq><Bad></VendorAddRq>" + Customer(122) + "\n<Cut";
  MarkerVerifier verifier("<Bad>");
  const CheckReport report = CheckRequestDocument(document.data(), Size(document), verifier);
  ASSERT_TRUE(report.failure);
  EXPECT_EQ(report.failure->elementIndex, 121);
  EXPECT_EQ(report.failure->elementName, "VendorAddRq");
  EXPECT_EQ(report.failure->effect, DamageEffect::kProductRefuses);
}

// What the chunk cut lets pass and the reading by XML's rules finds in the
// nesting: every start tag closed by its own end tag, in order, under one
// element.
TEST(RequestCheckTest, FindsWhatTheChunkCutLetsPassInTheNesting) {
  const std::string before = kHeader + Customers(1, 150);
  // Skips the line break, so this is the offset of the "<" of element 151. Rows that add a number
  // to it count from that bracket.
  const int64_t element151 = Size(before) + 1;
  // The header opens <Wrapper>, but kEnd closes the block and then <ZVXML>. The nesting has to be
  // carried from the header over the elements to the end for this to be seen.
  const std::string wrapped = "<?xml version=\"1.0\" ?>\n<ZVXML>\n<Wrapper>\n<ZVXMLMsgsRq>";
  struct Row {
    const char* name;
    std::string document;
    std::string message;  // empty: sound
    int32_t element;      // 0: the header or the end
    int64_t at;
  };
  // Stops right before the end tag that does not fit, so its size is the expected offset; wrongEnd
  // below works in the same way.
  const std::string unclosed = before + "\n<CustomerAddRq><CustomerAdd><Name>C";
  // The search for </CustomerAddRq> passes over the misspelt tag and stops at the end of customer
  // 152, so the chunk cut takes both for one element. Without customers behind it, this would be
  // damage of another kind: a block whose end is not found.
  const std::string wrongEnd = before + "\n<CustomerAddRq><CustomerAdd/>";
  // The cut takes the first </CustomerAddRq>, which closes the inner element, for the end of the
  // request. The piece then ends with the outer element open, and that end is where the damage is
  // expected.
  const std::string own = before + "\n<CustomerAddRq><CustomerAddRq>";
  // The blank in "<CustomerAddRq />" matters: it ends the name, so the cut runs to the next
  // </CustomerAddRq> and joins two elements. Without it the slash would become part of the name
  // and no end would be found. The joined element begins after 17 bytes of tag and a line break,
  // hence + 18.
  const Row rows[] = {
      {"an unclosed child", unclosed + "</CustomerAdd></CustomerAddRq>" + kEnd,
       "The end tag </CustomerAdd> does not match the start tag <Name>, which is still open.", 151,
       Size(unclosed)},
      {"a request closed by the wrong end tag",
       wrongEnd + "</CustomerAddRQ>" + Customers(152, 160) + kEnd,
       "The end tag </CustomerAddRQ> does not match the start tag <CustomerAddRq>", 151,
       Size(wrongEnd)},
      {"a self-closing element and the next one read as one",
       before + "\n<CustomerAddRq />" + Customers(151, 160) + kEnd,
       "A second element after the end of the request element <CustomerAddRq>.", 151,
       element151 + 18},
      {"a request inside one of its own name", own + "</CustomerAddRq></CustomerAddRq>" + kEnd,
       "The request element ends inside <CustomerAddRq>, which is never closed.", 151,
       Size(own + "</CustomerAddRq>")},
      {"a \"<\" in text", before + "\n<CustomerAddRq><Memo>1 < 2</Memo></CustomerAddRq>" + kEnd,
       "A \"<\" that begins no tag", 151, element151 + 23},
      {"an element of the header that the end does not close", wrapped + Customers(1, 2) + kEnd,
       "The end tag </ZVXML> does not match the start tag <Wrapper>", 0,
       Size(wrapped + Customers(1, 2)) + 16},
      {"a document that stops after the block", kHeader + Customers(1, 2) + "\n</ZVXMLMsgsRq>\n",
       "The document ends inside <ZVXML>", 0, Size(kHeader + Customers(1, 2)) + 16},
      {"comments, CDATA, instructions and a \">\" in a quoted value",
       kHeader +
           "\n<CustomerAddRq requestID = \"a>b\"><!-- <x> --><![CDATA[<y>]]><?pi <z>?>"
           "<CustomerAdd/></CustomerAddRq>" +
           kEnd,
       "", 0, 0},
      {"a comment before the document element and after it",
       "<?xml version=\"1.0\" ?>\n<!-- exported -->\n<ZVXML>\n<ZVXMLMsgsRq>" + Customer(1) +
           "\n</ZVXMLMsgsRq>\n</ZVXML>\n<!-- end -->\n",
       "", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckReport report = CheckRequestDocument(row.document.data(), Size(row.document));
    if (row.message.empty()) {
      EXPECT_FALSE(report.failure) << report.failure->message;
      continue;
    }
    ASSERT_TRUE(report.failure);
    // The detail has to follow the check's own words directly, so a row's message is the beginning
    // of what the reading says, not just some part of it.
    EXPECT_NE(report.failure->message.find("not well-formed XML. " + row.message),
              std::string::npos)
        << report.failure->message;
    EXPECT_EQ(report.failure->elementIndex, row.element);
    EXPECT_EQ(report.failure->at.offset, row.at);
  }
}

// Another verification plugs in where the check's own reading by XML's
// rules stands: it is started with the header, then gets each piece.
class RecordingVerifier : public PieceVerifier {
 public:
  std::optional<PieceDamage> Start(const PieceContext& context) override {
    headers.emplace_back(context.header);
    utf8.push_back(context.utf8);
    codePages.push_back(context.codePage);
    return std::nullopt;
  }
  // Refuses the request of customer 2, whose text is "C2</Name>". The 3 is a fixed offset from the
  // start of the piece; the test expects it again, added to the start of that element.
  std::optional<PieceDamage> Verify(std::string_view piece) override {
    pieces.emplace_back(piece);
    if (piece.find("C2<") != std::string_view::npos) return PieceDamage{3, "Refused here."};
    return std::nullopt;
  }
  std::optional<PieceDamage> VerifyEnd(std::string_view end) override {
    ends.emplace_back(end);
    return std::nullopt;
  }
  bool ReadsXml() const override { return true; }

  std::vector<std::string> pieces;
  // Vectors rather than single values, here and for utf8, codePages and ends: comparing them with
  // a list of one entry also proves that the call came exactly once.
  std::vector<std::string> headers;
  std::vector<std::string> ends;
  std::vector<bool> utf8;
  std::vector<uint32_t> codePages;
};

TEST(RequestCheckTest, VerificationIsPluggedInPerPiece) {
  const std::string utf8Header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  {
    // First of three documents: a sound one in declared UTF-8. The verifier is told both that the
    // bytes are UTF-8 and the matching code page, 65001.
    const std::string document = utf8Header + Customer(1) + kEnd;
    RecordingVerifier verifier;
    const CheckReport report = CheckRequestDocument(document.data(), Size(document), verifier);
    EXPECT_FALSE(report.failure) << report.failure->message;
    EXPECT_TRUE(report.wellFormednessChecked);
    EXPECT_EQ(verifier.pieces, std::vector<std::string>{Customer(1).substr(1)});
    EXPECT_EQ(verifier.headers, std::vector<std::string>{utf8Header});
    EXPECT_EQ(verifier.ends, std::vector<std::string>{kEnd.substr(1)});
    EXPECT_EQ(verifier.utf8, std::vector<bool>{true});
    EXPECT_EQ(verifier.codePages, std::vector<uint32_t>{65001});
  }
  {
    // A declaration of another encoding reaches the verifier as a code page number, 1251, with the
    // UTF-8 flag off, so a verifier can decode the bytes without looking at the declaration
    // itself.
    const std::string cyrillic =
        "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
    const std::string document = cyrillic + Customer(1) + kEnd;
    RecordingVerifier verifier;
    EXPECT_FALSE(CheckRequestDocument(document.data(), Size(document), verifier).failure);
    EXPECT_EQ(verifier.utf8, std::vector<bool>{false});
    EXPECT_EQ(verifier.codePages, std::vector<uint32_t>{1251});
  }
  {
    // Three sound customers, of which the verifier refuses the second.
    const std::string document = kHeader + Customers(1, 3) + kEnd;
    RecordingVerifier verifier;
    const CheckReport report = CheckRequestDocument(document.data(), Size(document), verifier);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->message, "The request element is not well-formed XML. Refused here.");
    EXPECT_EQ(report.failure->elementIndex, 2);
    const int64_t second = Size(kHeader + Customer(1)) + 1;
    EXPECT_EQ(report.failure->at.offset, second + 3);
    EXPECT_EQ(report.failure->elementStart->offset, second);
    // The refusal ends the verification: the third customer and the end of the document are not
    // handed over any more.
    EXPECT_EQ(verifier.pieces.size(), 2u);
    EXPECT_TRUE(verifier.ends.empty());
  }
}

TEST(RequestCheckTest, HeaderIsTheOneEveryChunkRepeats) {
  const std::string document = kHeader + Customer(1) + kEnd;
  const CheckReport report = CheckRequestDocument(document.data(), Size(document));
  // The header runs up to the ">" of <ZVXMLMsgsRq ...> and leaves out the line break that follows,
  // which is counted with the first element. The trailer in the size below has 22 bytes, three
  // fewer than kEnd, so it is not simply the end of the document as written.
  EXPECT_EQ(report.header, kHeader);
  EXPECT_EQ(report.encoding, "ANSI code page (no byte order mark or usable declaration)");
  // Header, the element with the line break before it, and the trailer.
  EXPECT_EQ(report.largestChunkBytes,
            static_cast<int64_t>(kHeader.size() + Customer(1).size() + 22));
}

// Neither document closes <ZVXML>. The test looks at the encoding, the mark and the header alone,
// which have to be filled in whatever the check makes of the rest.
TEST(RequestCheckTest, TellsHowTheEncodingWasFound) {
  const std::string declared =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq>";
  const std::string marked = "\xEF\xBB\xBF<ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq>";
  EXPECT_EQ(CheckRequestDocument(declared.data(), Size(declared)).encoding,
            "UTF-8 (declared in the XML declaration)");
  const CheckReport report = CheckRequestDocument(marked.data(), Size(marked));
  EXPECT_EQ(report.encoding, "UTF-8 (byte order mark)");
  EXPECT_EQ(report.byteOrderMarkLength, 3);
  // The header begins after the three bytes of the mark, which are told apart in
  // byteOrderMarkLength.
  EXPECT_EQ(report.header, "<ZVXML><ZVXMLMsgsRq>");
}

TEST(RequestCheckTest, Utf16DocumentWithoutAMarkGetsAHint) {
  // The length has to be given, since a string made from the literal alone would stop at the first
  // zero byte. Here each letter is followed by a zero byte and no mark goes before them.
  const std::string utf16("<\0Z\0V\0", 6);
  const CheckReport report = CheckRequestDocument(utf16.data(), Size(utf16));
  ASSERT_TRUE(report.failure);
  EXPECT_NE(report.failure->message.find("UTF-16"), std::string::npos);
}

// A file with a UTF-16 byte order mark is checked as an import reads it: as
// the UTF-8 of its text, with the same elements and chunks.
TEST(RequestCheckTest, Utf16DocumentWithAMarkChecksAsItsUtf8) {
  const std::string utf8 = kHeader + Customers(1, 150) + kEnd;
  const CheckReport twin = CheckRequestDocument(utf8.data(), utf8.size());
  // The UTF-8 twin supplies the expected values, so it has to be sound itself; otherwise two
  // documents that fail alike would pass as equal.
  ASSERT_FALSE(twin.failure);
  for (const bool bigEndian : {false, true}) {
    std::string utf16 = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Puts a zero byte beside each character, which gives correct UTF-16 because the text is pure
    // ASCII. Text beyond ASCII would need a real conversion here.
    for (const char c : utf8) {
      utf16 += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    const CheckReport report = CheckRequestDocument(utf16.data(), utf16.size());
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.elementCount, twin.elementCount);
    EXPECT_EQ(report.chunkCount, twin.chunkCount);
    EXPECT_EQ(report.header, twin.header);
    // rfind with position 0 asks whether the description begins with these words; more may follow
    // them.
    EXPECT_EQ(report.encoding.rfind(
                  bigEndian ? "UTF-16BE (byte order mark)" : "UTF-16LE (byte order mark)", 0),
              0u)
        << report.encoding;
  }
  // An unpaired surrogate is damage that an import refuses before it reads.
  const std::string unpaired("\xFF\xFE<\0\x3D\xD8Z\0", 8);
  // After the mark and "<" comes the unit 0xD83D, a high surrogate, but "Z" follows it instead of
  // a low one.
  const CheckReport report = CheckRequestDocument(unpaired.data(), unpaired.size());
  ASSERT_TRUE(report.failure);
  EXPECT_NE(report.failure->message.find("not valid UTF-16"), std::string::npos);
  // Counted in the bytes of the file as given: two for the mark and two for "<". In the UTF-8 of
  // the text the same place would be at 1.
  EXPECT_EQ(report.failure->at.offset, 4);
}

// Everything a report says, for comparing two readings of one document.
std::string Everything(const CheckReport& report) {
  // The name passed in is fixed, so two texts differ only if the reports do. The fields added
  // behind it count in the comparison whether or not the formatted report shows them.
  std::string text = FormatCheckReport(report, "document");
  text += "|" + std::to_string(report.largestChunkBytes) + "|" + std::to_string(report.codePage);
  if (report.failure) {
    const CheckFailure& failure = *report.failure;
    text += "|" + std::to_string(static_cast<int>(failure.effect)) + "|" +
            std::to_string(failure.at.offset) + ":" + std::to_string(failure.at.line) + ":" +
            std::to_string(failure.at.column);
    // A start that is missing adds nothing, so a report without one cannot equal a report that has
    // one.
    if (failure.elementStart) {
      text += "|" + std::to_string(failure.elementStart->offset) + ":" +
              std::to_string(failure.elementStart->line) + ":" +
              std::to_string(failure.elementStart->column);
    }
  }
  return text;
}

// A file is read through a window of its own size, and read again where a
// failure needs it; the report must not depend on where the window's edges
// fall, nor on the source that hands the bytes on while it sums them.
TEST(RequestCheckTest, TheReportDoesNotDependOnTheWindowsTheDocumentComesIn) {
  std::vector<std::pair<std::string, std::string>> documents;
  for (const CheckCase& c : Cases()) documents.emplace_back(c.name, c.document);
  const std::string sound = kHeader + Customers(1, 150) + kEnd;
  std::string utf16 = "\xFF\xFE";
  for (const char c : sound) utf16 += std::string{c, '\0'};
  documents.emplace_back("UTF-16", utf16);
  documents.emplace_back("UTF-16, an unpaired surrogate", std::string("\xFF\xFE<\0\x3D\xD8Z\0", 8));
  // The stray byte comes in the last element and decides the encoding of the whole document: a
  // declared UTF-8 document that is not UTF-8 is read in the ANSI code page. What was read before
  // that byte must come out the same with any window.
  documents.emplace_back("declared UTF-8, a stray 0xE9 in the last chunk",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + kHeader.substr(22) +
                             Customers(1, 150) + "\n<CustomerAddRq><Name>Caf\xE9</Name>" +
                             "</CustomerAddRq>" + kEnd);
  // Here mark and declaration disagree, and the character that makes the difference stands behind
  // three customers of plain ASCII, well after the declaration that is at fault.
  documents.emplace_back("a mark, and a declaration of another encoding",
                         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\" ?>" +
                             kHeader.substr(22) + Customers(1, 3) + "\n<Name>\xC3\xA9</Name>" +
                             kEnd);
  for (const auto& [name, document] : documents) {
    SCOPED_TRACE(name);
    // The reading from one block of memory is the measure for those through windows below.
    const std::string whole = Everything(CheckRequestDocument(document.data(), Size(document)));
    // With windows of 1 byte each multi-byte character, tag and UTF-16 unit is split. 3 and 4093
    // are odd, so their edges shift against the two-byte units: the first edge falls inside a
    // unit, the second between two.
    for (const size_t window : {size_t{1}, size_t{3}, size_t{4093}}) {
      SCOPED_TRACE("windows of " + std::to_string(window));
      zb::XmlBufferChunkerInput bytes(document.data(), static_cast<int32_t>(document.size()),
                                      window);
      EXPECT_EQ(Everything(CheckRequestDocument(bytes)), whole);
      // Wraps the input that the check above has already read through, so a check has to be able
      // to begin again on a used input.
      ChecksummedSource summed(bytes);
      EXPECT_EQ(Everything(CheckRequestDocument(summed)), whole);
      // The sum has to cover the whole document once, also where the check stops at damage near
      // the start or reads a part again. Bytes left out or summed twice would show here.
      EXPECT_EQ(summed.Checksum(), ChecksumOf(document));
    }
  }
}

// The check's own reading, kept to one thread: every piece in order.
class OneThreadVerifier : public PieceVerifier {
 public:
  std::optional<PieceDamage> Start(const PieceContext& context) override {
    return reading_.Start(context);
  }
  std::optional<PieceDamage> Verify(std::string_view element) override {
    return reading_.Verify(element);
  }
  std::optional<PieceDamage> VerifyEnd(std::string_view end) override {
    return reading_.VerifyEnd(end);
  }
  bool ReadsXml() const override { return true; }
  // Passed on like the calls above, so the check gets the same answer as from the reading inside.
  // The two other verifiers in these tests leave this to the base class, which would then answer
  // in its place.
  bool RefusesScreenedBytes() const override { return reading_.RefusesScreenedBytes(); }

 private:
  XmlPieceVerifier reading_;
};

// Chunks are verified beside the chunker, on several threads where the
// computer has them; the report must be the one of a walk in order, with
// damage in several chunks and a cut after them.
TEST(RequestCheckTest, VerifyingChunksAtOnceReportsWhatAWalkInOrderReports) {
  std::vector<std::pair<std::string, std::string>> documents;
  for (const CheckCase& c : Cases()) documents.emplace_back(c.name, c.document);
  // The bare ampersand is found by the reading by XML's rules, while the control character in the
  // next string is refused by the screen of bytes. The documents below mix both, because the
  // earlier damage must win whichever of the two finds it.
  const std::string bad = "\n<CustomerAddRq><Name>Fish & Chips</Name></CustomerAddRq>";
  const std::string forbidden = "\n<CustomerAddRq><Name>\x01</Name></CustomerAddRq>";
  documents.emplace_back("sound, many chunks", kHeader + Customers(1, 2000) + kEnd);
  // With 100 elements to a chunk, the bad request is element 651, in chunk 7. After 200 more
  // customers the forbidden byte is in element 852, in chunk 9. A thread that gets to chunk 9
  // first must not decide the report.
  documents.emplace_back(
      "damage in chunk 7, then in chunk 9",
      kHeader + Customers(1, 650) + bad + Customers(1, 200) + forbidden + Customers(1, 300) + kEnd);
  // The bad request is element 151 and the forbidden byte is in element 232, so the damage that
  // takes an XML reading comes first in the document and has to be the one reported.
  documents.emplace_back("a forbidden byte in chunk 3, XML damage in chunk 2",
                         kHeader + Customers(1, 150) + bad + Customers(1, 80) + forbidden + kEnd);
  // Element 1251 is damaged in chunk 13, which the missing end leaves unfinished after three more
  // customers. The damage has to be named, not the cut.
  documents.emplace_back("damage in the last chunk, then a cut",
                         kHeader + Customers(1, 1250) + bad + Customers(1, 3));
  // Element 400 is the last of chunk 4, so this catches a chunk whose final element is left unread
  // or is counted with the next chunk.
  documents.emplace_back("damage in the last element of a full chunk",
                         kHeader + Customers(1, 399) + bad + Customers(1, 100) + kEnd);
  // A chunk too large to hand to a worker is verified in its turn.
  const std::string large =
      "\n<CustomerAddRq><Name>" + std::string(size_t{5} << 20, 'x') + "</Name></CustomerAddRq>";
  // The large request is element 451, in chunk 5, and the damage is element 872, in chunk 9.
  // Verifying the large chunk in its turn must neither hide nor misplace what is found behind it.
  documents.emplace_back("a large chunk among small ones, damage behind it",
                         kHeader + Customers(1, 450) + large + Customers(1, 420) + bad + kEnd);
  // The forbidden byte is in element 151, in chunk 2, while the large request and the damage next
  // to it are elements 452 and 453, in chunk 5. Results still owed by the workers have to be
  // settled before damage in the large chunk is reported.
  documents.emplace_back(
      "damage in a large chunk, behind damage the workers find",
      kHeader + Customers(1, 150) + forbidden + Customers(1, 300) + large + bad + kEnd);
  documents.emplace_back("damage in a large chunk",
                         kHeader + Customers(1, 450) + large + bad + Customers(1, 300) + kEnd);
  for (const auto& [name, document] : documents) {
    SCOPED_TRACE(name);
    // A new verifier for each document, since it keeps the reading begun with that document's
    // header.
    OneThreadVerifier inOrder;
    const std::string walked =
        Everything(CheckRequestDocument(document.data(), Size(document), inOrder));
    // Threads may finish in a different order each time; repeating the check gives a dependence on
    // that order more chances to show.
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(Everything(CheckRequestDocument(document.data(), Size(document))), walked);
    }
  }
}

TEST(RequestCheckTest, LineAndColumnCountCharactersInUtf8) {
  const std::string text = "ab\n\xC3\xA9\xE6\x97\xA5x";  // "ab", then "é日x" on line 2
  struct Row {
    int64_t offset;
    bool utf8;
    int64_t line;
    int64_t column;
  };
  // The bytes are "ab" at 0 and 1, the line break at 2, the accented letter at 3 and 4, the
  // ideograph at 5 to 7 and "x" at 8. So "x" is column 3 in characters but 8 - 3 + 1 = 6 in bytes.
  // A line break still belongs to the line it ends, and offset 9, the end of the text, is a valid
  // position.
  const Row rows[] = {{0, true, 1, 1}, {2, true, 1, 3},  {3, true, 2, 1},
                      {8, true, 2, 3}, {8, false, 2, 6}, {9, true, 2, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE("offset " + std::to_string(row.offset) + (row.utf8 ? " utf8" : " bytes"));
    const TextPosition at = PositionOf(text.data(), row.offset, row.utf8);
    EXPECT_EQ(at.offset, row.offset);
    EXPECT_EQ(at.line, row.line);
    EXPECT_EQ(at.column, row.column);
  }
}

TEST(RequestCheckTest, FormattedReportNamesTheElementAndWhatAnImportWouldDo) {
  const std::string document = kHeader + Customers(1, 2) + "\n<InvoiceAddRq><InvoiceAdd>";
  const CheckReport report = CheckRequestDocument(document.data(), Size(document));
  const std::string text = FormatCheckReport(report, "cut.xml");
  const int64_t start = Size(kHeader + Customers(1, 2)) + 1;
  EXPECT_NE(text.find("damaged: " + kEndOfBlockMessage), std::string::npos) << text;
  EXPECT_NE(text.find("found at byte " + std::to_string(document.size()) +
                      " (line 6, column 27) in request element 3"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("request element 3 <InvoiceAddRq> begins at byte " + std::to_string(start) +
                      " (line 6, column 1)"),
            std::string::npos)
      << text;
  // Two consequences are told apart: an import with the check refuses the document, and one
  // without it gets no further, because the library reads the document to its end before it
  // submits anything.
  EXPECT_NE(text.find("zvimport import refuses the document before anything is imported"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("an import with --no-check submits nothing: the library reads the whole "
                      "document first"),
            std::string::npos)
      << text;
  // The short form starts with the position and ends with the message, and is compared as a whole,
  // so its punctuation is fixed as well.
  EXPECT_EQ(DescribeFailure(*report.failure),
            "byte " + std::to_string(document.size()) +
                " (line 6, column 27), in request element 3 <InvoiceAddRq>: " + kEndOfBlockMessage);
}

// A customer request holding |inside| in its CustomerAdd.
std::string CustomerHolding(int id, const std::string& inside) {
  // The wrapper around |inside| is complete, so any damage in the request comes from |inside|
  // alone.
  return "\n<CustomerAddRq requestID = \"" + std::to_string(id) + "\"><CustomerAdd>" + inside +
         "</CustomerAdd></CustomerAddRq>";
}

// |count| lines of an invoice, each naming |name|.
std::string Lines(int count, const std::string& name) {
  // The running number keeps the lines distinct. With the name "A" the first line has 54 bytes and
  // those from 100 on have 56, so 400 lines make about 22 KB, and two such blocks give the request
  // of over 40 KB used below.
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "\n  <Line><Item>" + name + " " + std::to_string(i) +
             "</Item><Quantity>3</Quantity></Line>";
  }
  return lines;
}

// What the chunk cut lets pass and only a reading by XML's rules finds:
// references, attributes, names and prefixes, in requests of any size, at
// the byte where the damage stands.
TEST(RequestCheckTest, RefusesWhatXmlRefusesWhereItStands) {
  const std::string utf8Header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = "
      "\"stopOnError\">";
  const std::string before = utf8Header + Customers(1, 150);
  // Opens request 151 and its child, and the rows go on from there. Numbers added to its size
  // therefore count into the row's own text: in "<Name>Fish & Chips" the ampersand comes after 6 +
  // 5 = 11 bytes.
  const std::string element = before + "\n<CustomerAddRq><CustomerAdd>";
  struct Row {
    const char* name;
    std::string document;
    int32_t element;  // 0: the header
    std::string message;
    int64_t at;
  };
  // The expected byte is the one that breaks the rule: the "&" of a bad reference, the second name
  // of a repeated attribute, the first character of an unquoted value, the prefix that is not
  // declared. In the last row the header has 23 + 8 + 23 = 54 bytes before the value.
  const Row rows[] = {
      {"a bare ampersand",
       element + "<Name>Fish & Chips</Name>" + "</CustomerAdd></CustomerAddRq>" + kEnd, 151,
       "The request element is not well-formed XML.", Size(element) + 11},
      {"a reference without its semicolon",
       element + "<Name>A &amp B</Name></CustomerAdd></CustomerAddRq>" + kEnd, 151, "&amp",
       Size(element) + 8},
      {"an entity that no request can know",
       element + "<Name>A&nbsp;B</Name></CustomerAdd></CustomerAddRq>" + kEnd, 151, "nbsp",
       Size(element) + 7},
      {"a reference to NUL", element + "<Name>&#0;</Name></CustomerAdd></CustomerAddRq>" + kEnd,
       151, "U+0000", Size(element) + 6},
      {"an attribute given twice",
       before + "\n<CustomerAddRq a=\"1\" a=\"2\"><CustomerAdd/></CustomerAddRq>" + kEnd, 151,
       "\"a\"", Size(before) + 22},
      {"an attribute without quotes",
       before + "\n<CustomerAddRq requestID = 151><CustomerAdd/></CustomerAddRq>" + kEnd, 151,
       "The request element is not well-formed XML.", Size(before) + 28},
      {"an attribute without quotes deep inside a request of 40 KB",
       before + CustomerHolding(151, Lines(400, "A") + "<Line number=7/>" + Lines(400, "B")) + kEnd,
       151, "The request element is not well-formed XML.",
       Size(before + "\n<CustomerAddRq requestID = \"151\"><CustomerAdd>" + Lines(400, "A")) + 13},
      {"a prefix that nothing declares",
       before + "\n<CustomerAddRq><CustomerAdd xsi:nil=\"true\"/></CustomerAddRq>" + kEnd, 151,
       "\"xsi\"", Size(before) + 29},
      {"an attribute in the header without quotes",
       "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = stopOnError>" + Customers(1, 2) +
           kEnd,
       0, "The header is not well-formed XML.", 54},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckReport report = CheckRequestDocument(row.document.data(), Size(row.document));
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->elementIndex, row.element);
    EXPECT_NE(report.failure->message.find(row.message), std::string::npos)
        << report.failure->message;
    // The exact byte is required in the long request too, where 400 lines stand before the damage
    // inside a single piece.
    EXPECT_EQ(report.failure->at.offset, row.at) << report.failure->message;
    EXPECT_EQ(report.failure->effect, DamageEffect::kProductRefuses);
  }
}

TEST(RequestCheckTest, PutsTheDamageOnItsLineAndColumn) {
  const std::string utf8Header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  // Stops where the wrong end tag </Nom> begins. The line breaks inside the request are CRLF and
  // its text ends in a two-byte letter, so counting a break twice, or bytes instead of characters,
  // would give another position.
  const std::string before = utf8Header + Customers(1, 3) +
                             "\n<CustomerAddRq>\r\n  <CustomerAdd>\r\n    <Name>Caf\xC3\xA9";
  const std::string document = before + "</Nom>\r\n  </CustomerAdd>\r\n</CustomerAddRq>" + kEnd;
  const CheckReport report = CheckRequestDocument(document.data(), Size(document));
  ASSERT_TRUE(report.failure);
  EXPECT_EQ(report.failure->elementIndex, 4);
  EXPECT_EQ(report.failure->at.offset, Size(before));
  // The line is taken from PositionOf, which has a test of its own with fixed numbers; the column
  // is written out below, so an error common to both ways of counting would still be seen there.
  const TextPosition expected = PositionOf(document.data(), Size(before), true);
  EXPECT_EQ(report.failure->at.line, expected.line);
  // "    <Name>Café" is 14 characters on its line.
  EXPECT_EQ(report.failure->at.column, 15);
}

TEST(RequestCheckTest, AcceptsWhatWellFormedRequestsHold) {
  const std::string utf8Header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  // Everything is on one line, without a break between declaration, document type and elements, so
  // the check may not rely on line breaks to tell them apart.
  const std::string productHeader =
      "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' >"
      "<ZVXML><ZVXMLMsgsRq onError = \"stopOnError\">";
  // The rows with this header hold single bytes such as 0xE9 and 0xFC, which are no UTF-8 in those
  // places. They are sound only if the declared code page is used to read them.
  const std::string ansiHeader =
      "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  // The prefix is declared in the header but used inside a request. Requests are verified as
  // separate pieces, so the declarations of the header have to be known when one is read; the same
  // attribute without this declaration is refused in the test of damaged requests.
  const std::string namespaceHeader =
      "<?xml version=\"1.0\" ?>\n<ZVXML xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "\n<ZVXMLMsgsRq>";
  const struct {
    const char* name;
    std::string document;
  } rows[] = {
      {"the product's own header, with its document type", productHeader + Customer(1) + kEnd},
      {"an ANSI document that names its code page",
       ansiHeader + CustomerHolding(1, "<Name>Caf\xE9</Name>") + kEnd},
      {"references, CDATA, comments and instructions inside a request",
       utf8Header +
           CustomerHolding(
               1, "<Name>A &amp; B &#233; &lt;x&gt;</Name><![CDATA[<raw>]]><!-- c --><?pi x?>") +
           kEnd},
      {"a document type with an internal subset and a comment before the document element",
       "<?xml version=\"1.0\" ?>\n<!DOCTYPE ZVXML [ <!ENTITY e \"x\"> ]>\n<!-- exported -->\n"
       "<ZVXML>\n<ZVXMLMsgsRq>" +
           Customers(1, 2) + kEnd},
      {"a prefix that the document element declares",
       namespaceHeader + "\n<CustomerAddRq><CustomerAdd xsi:nil=\"true\"/></CustomerAddRq>" + kEnd},
      {"an empty request block", utf8Header + kEnd},
      {"a request of 40 KB", utf8Header + CustomerHolding(1, Lines(800, "M\xC3\xBCller")) + kEnd},
      {"an ANSI request of 40 KB", ansiHeader + CustomerHolding(1, Lines(800, "M\xFCller")) + kEnd},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckReport report = CheckRequestDocument(row.document.data(), Size(row.document));
    EXPECT_FALSE(report.failure) << report.failure->message;
    // Without this a row would also pass if the reading by XML's rules had been left out.
    EXPECT_TRUE(report.wellFormednessChecked);
  }
}

}  // namespace
}  // namespace zvimport
