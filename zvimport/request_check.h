#pragma once

// The offline check of a request document: the library's own chunker cuts it
// exactly as an import would and tells where each request element lies;
// every piece that an import sends (the header and each request element) is
// screened for bytes that no XML document may hold and then verified for
// well-formedness by a pluggable pass. The check reports what the product
// would receive, or the first damage found and where. Portable: the
// verification is passed in, so that the chunk cut and the screening build
// and run anywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What an XML reader made of one piece of the document.
struct XmlFault {
  std::string message;
  // Where the reader stopped, in the piece: from 1, the column in UTF-16
  // code units as Windows' readers count them.
  int64_t line = 1;
  int64_t column = 1;
};

// A well-formedness pass over single pieces of a document.
class XmlReaderPass {
 public:
  virtual ~XmlReaderPass() = default;
  // Reads the |size| bytes at |data| as one whole XML document. They are in
  // the document's encoding (UTF-8 when |utf8|, else the ANSI code page),
  // hold no byte that XML forbids and, when |utf8|, are valid UTF-8.
  // Nothing when they are well-formed.
  virtual std::optional<XmlFault> Read(const char* data, size_t size, bool utf8) = 0;
};

// What the header of a document tells the verification of its pieces.
struct PieceContext {
  std::string_view header;  // as every chunk repeats it
  bool utf8 = false;        // the pieces' encoding: UTF-8, else the ANSI code page
};

// Where and why a piece is not well-formed.
struct PieceDamage {
  int64_t offset = 0;  // in the piece
  std::string message;
};

// The well-formedness verification of single pieces: each request element
// alone (from its "<" to the end of its closing tag), and the header (its
// declarations blanked) with the document's end. A piece reaches it only
// after the screen, so it holds no byte that XML forbids and, when
// |context.utf8|, is valid UTF-8.
class PieceVerifier {
 public:
  virtual ~PieceVerifier() = default;
  // Nothing when the piece is well-formed.
  virtual std::optional<PieceDamage> Verify(std::string_view piece,
                                            const PieceContext& context) = 0;
  // Whether the pieces are read as XML, not only for their nesting.
  virtual bool ReadsXml() const = 0;
};

// The verification that the check makes without one of its own: its own
// pass over the nesting of tags, then |xml| when it is not null.
class NestingThenReader : public PieceVerifier {
 public:
  explicit NestingThenReader(XmlReaderPass* xml) : xml_(xml) {}
  std::optional<PieceDamage> Verify(std::string_view piece, const PieceContext& context) override;
  bool ReadsXml() const override { return xml_ != nullptr; }

 private:
  XmlReaderPass* xml_;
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
  std::string message;
  TextPosition at;  // where the damage was found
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
  // Whether it is read as UTF-8; else in the ANSI code page, in which its
  // names and header are then shown.
  bool utf8 = true;
  int32_t byteOrderMarkLength = 0;
  std::string header;  // as every chunk repeats it
  // The request elements and chunks that an import submits: all of them for
  // a sound document; for a damaged one, those that an import with
  // --no-check submits before the damage ends it.
  std::vector<ElementTally> elements;  // in order of first appearance
  int64_t elementCount = 0;
  int64_t chunkCount = 0;
  int64_t largestChunkBytes = 0;
  // Whether the pieces were read by an XML reader, not only screened.
  bool wellFormednessChecked = false;
  std::optional<CheckFailure> failure;
};

// Reads the |size| bytes at |data| as an import would, and verifies every
// piece with |verifier|. Never throws for damaged input; a document larger
// than the chunker can address (2 GiB) is reported as a failure.
CheckReport CheckRequestDocument(const char* data, int64_t size, PieceVerifier& verifier);

// The same with the check's own nesting pass and |xml| when it is not null.
CheckReport CheckRequestDocument(const char* data, int64_t size, XmlReaderPass* xml = nullptr);

// The report as text for a person: |name| is how the document is called in it.
std::string FormatCheckReport(const CheckReport& report, const std::string& name);

// The damage in one line: "byte 103700 (line 240, column 360), in request
// element 237 <InvoiceAddRq>: <message>".
// The names and the message are shown as ShownText shows a document's text
// in its encoding (UTF-8 when |utf8|).
std::string DescribeFailure(const CheckFailure& failure, bool utf8 = true);

// The place of byte |offset| in |data|, counted as TextPosition says.
TextPosition PositionOf(const char* data, int64_t offset, bool utf8);

}  // namespace zvimport
