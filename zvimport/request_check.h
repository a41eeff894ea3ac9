#pragma once

// The offline check of a request document: the library's own chunker cuts it
// exactly as an import would and tells where each request element lies;
// every piece that an import sends (the header and each request element) is
// screened for bytes that no XML document may hold and then verified for
// well-formedness by the rules of XML. The check reports what the product
// would receive, or the first damage found and where. Portable, with the
// same verdict everywhere; the verification is passed in, so that a system's
// own conversion of code pages can take part.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {
class XmlWindowedChunkerInput;
}

namespace zvimport {

// A place in the document. |offset| counts bytes from the start of the file
// (a byte order mark included); |line| and |column| count from 1, the column
// in characters for a UTF-8 document and in bytes otherwise.
struct TextPosition {
  int64_t offset = 0;
  int64_t line = 1;
  int64_t column = 1;
};

// How many request elements of one name the document holds.
struct ElementTally {
  std::string name;
  int64_t count = 0;
};

// What the header of a document tells the verification of its pieces.
struct PieceContext {
  // The document's header as an import reads it: from the start of the
  // data (a byte order mark included) to the ">" of the request block's
  // start tag. Offsets into the header count from its first byte.
  std::string_view header;
  bool utf8 = false;  // the pieces' encoding: UTF-8, else |codePage|
  // The code page that an import reads the pieces in, as
  // MultiByteToWideChar numbers it (0: the ANSI code page).
  uint32_t codePage = 0;
};

// Where and why a piece is not well-formed.
struct PieceDamage {
  int64_t offset = 0;  // in the piece
  std::string message;
  // Whether |message| quotes the piece in its own code page, not in UTF-8.
  bool inCodePage = false;
};

// The well-formedness verification of single pieces, in the scope of one
// header: each request element alone (from its "<" to the end of its
// closing tag), and the document's end (from the "</" that ends the request
// block). A piece reaches it only after the screen, so it holds no byte that
// XML forbids and, when |context.utf8|, is valid UTF-8; unless it refuses
// such bytes itself (RefusesScreenedBytes()), when it may get the piece
// first.
class PieceVerifier {
 public:
  virtual ~PieceVerifier() = default;
  // Starts a document; the header's damage, if any.
  virtual std::optional<PieceDamage> Start(const PieceContext& context) = 0;
  // Nothing when the request element is well-formed.
  virtual std::optional<PieceDamage> Verify(std::string_view element) = 0;
  // Nothing when the document's end is well-formed.
  virtual std::optional<PieceDamage> VerifyEnd(std::string_view end) = 0;
  // Whether the pieces are read as XML, not only screened.
  virtual bool ReadsXml() const = 0;
  // Whether it refuses every element and end that holds a byte the screen
  // refuses: such a piece is then screened only once it is refused, so that
  // a sound one is read once, and the screen's finding still comes first.
  virtual bool RefusesScreenedBytes() const { return false; }
  // A verifier of the same kind for another thread, started as this one
  // was, so that the request elements of several chunks are verified at
  // once; nothing when every piece must come to this one, in order.
  virtual std::unique_ptr<PieceVerifier> Fork() const { return nullptr; }
};

// What an import that skips the check (--no-check) makes of the damage.
enum class DamageEffect {
  // The library's reading stops there and the import fails, before anything
  // is submitted (the library reads the whole document first).
  kImportStops,
  // The chunk that holds it reaches the product, which refuses it; the
  // chunks before it stay in the company.
  kProductRefuses,
  // It lies after the last request element: the import submits every
  // element before it and reports success.
  kImportCompletes,
};

struct CheckFailure {
  std::string message;  // UTF-8, whatever the document's encoding
  TextPosition at;      // where the damage was found
  // The request element that holds it, counted from 1 in document order;
  // 0 for the header or the document's end.
  int32_t elementIndex = 0;
  // That element's name as far as it was read, and where its "<" stands;
  // absent for the header and the end.
  std::string elementName;
  std::optional<TextPosition> elementStart;
  DamageEffect effect = DamageEffect::kImportStops;
};

struct CheckReport {
  int64_t size = 0;
  std::string encoding;  // e.g. "UTF-8 (declared in the XML declaration)"
  // Whether it is read as UTF-8; else in |codePage|, in which its names and
  // header are then shown.
  bool utf8 = true;
  // The code page its names and header are in, as MultiByteToWideChar
  // numbers it (65001: UTF-8, 0: the ANSI code page).
  uint32_t codePage = 65001;
  int32_t byteOrderMarkLength = 0;
  std::string header;  // as every chunk repeats it
  // The request elements and chunks that an import submits: all of them for
  // a sound document; for a damaged one, those that an import with
  // --no-check submits before the damage ends it.
  std::vector<ElementTally> elements;  // in order of first appearance
  int64_t elementCount = 0;
  int64_t chunkCount = 0;
  int64_t largestChunkBytes = 0;
  // Whether the pieces were read as XML, not only screened.
  bool wellFormednessChecked = false;
  std::optional<CheckFailure> failure;
};

// Reads the document that |document| hands out, from its start, as an
// import would, and verifies every piece with |verifier|. It reads through
// the source's windows and rewinds it for a second look, so that what it
// holds does not grow with the document: one chunk's request elements, and
// the document's end behind the request block. Never throws for damaged
// input or for a source that fails to read (that is reported as the damage
// the chunker meets there); a document larger than the chunker can address
// (2 GiB) is reported as a failure.
CheckReport CheckRequestDocument(zb::XmlWindowedChunkerInput& document, PieceVerifier& verifier);

// The same with the check's own reading by the rules of XML, every byte of a
// document in a code page other than UTF-8 taken as one character.
CheckReport CheckRequestDocument(zb::XmlWindowedChunkerInput& document);

// The same over the |size| bytes at |data|.
CheckReport CheckRequestDocument(const char* data, int64_t size, PieceVerifier& verifier);
CheckReport CheckRequestDocument(const char* data, int64_t size);

// The report as text for a person: |name| is how the document is called in it.
std::string FormatCheckReport(const CheckReport& report, const std::string& name);

// The damage in one line: "byte 103700 (line 240, column 360), in request
// element 237 <InvoiceAddRq>: <message>".
// The names are shown as ShownText shows a document's text in |codePage|.
std::string DescribeFailure(const CheckFailure& failure, uint32_t codePage = 65001);

// The place of byte |offset| in |data|, counted as TextPosition says.
TextPosition PositionOf(const char* data, int64_t offset, bool utf8);

// The same in the document that |document| hands out, read again from its
// start; where it cannot be read that far, the place's line and column are
// counted as far as it could.
TextPosition PositionIn(zb::XmlWindowedChunkerInput& document, int64_t offset, bool utf8);

}  // namespace zvimport
