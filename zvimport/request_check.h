#pragma once

// The offline check of a request document: the library's own chunker cuts it
// exactly as an import would, every piece that an import sends (the header
// and each request element) is screened for bytes that no XML document may
// hold and, when a real XML reader is at hand, read by it for
// well-formedness. The check reports what the product would receive, or the
// first damage found and where. Portable: the XML reader is passed in, so
// that the chunk cut and the screening build and run anywhere.

#include <cstdint>
#include <optional>
#include <string>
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

// Reads the |size| bytes at |data| as an import would, and every piece with
// |xml| when it is not null. Never throws for damaged input; a document
// larger than the chunker can address (2 GiB) is reported as a failure.
CheckReport CheckRequestDocument(const char* data, int64_t size, XmlReaderPass* xml = nullptr);

// The report as text for a person: |name| is how the document is called in it.
std::string FormatCheckReport(const CheckReport& report, const std::string& name);

// The damage in one line: "byte 103700 (line 240, column 360), in request
// element 237 <InvoiceAddRq>: <message>".
std::string DescribeFailure(const CheckFailure& failure);

// The place of byte |offset| in |data|, counted as TextPosition says.
TextPosition PositionOf(const char* data, int64_t offset, bool utf8);

}  // namespace zvimport
