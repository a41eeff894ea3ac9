#pragma once

// The offline check of a request document: the library's own chunker reads
// it exactly as an import would, and the check reports what the product would
// receive, or where and why the import would stop. Portable: no product, no
// DLL and no Windows API are needed.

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

// Why and where the chunker stopped on a damaged document.
struct CheckFailure {
  std::string message;     // the chunker's own text
  TextPosition stoppedAt;  // where its reading stopped
  // The request element being read when it stopped, counted from 1 in
  // document order; 0 when the header itself could not be read.
  int32_t elementIndex = 0;
  // That element's name as far as it was read, and where its "<" stands;
  // absent for a header failure.
  std::string elementName;
  std::optional<TextPosition> elementStart;
  // Complete elements before it; chunks made of those (at most 99) were
  // still submitted by an import before it failed.
  int64_t elementsBefore = 0;
  int64_t chunksBefore = 0;
};

struct CheckReport {
  int64_t size = 0;
  std::string encoding;  // e.g. "UTF-8 (declared in the XML declaration)"
  int32_t byteOrderMarkLength = 0;
  std::string header;                  // as every chunk repeats it
  std::vector<ElementTally> elements;  // in order of first appearance
  int64_t elementCount = 0;
  int64_t chunkCount = 0;
  int64_t largestChunkBytes = 0;
  std::optional<CheckFailure> failure;
};

// Reads the |size| bytes at |data| as an import would. Never throws for
// damaged input; a document larger than the chunker can address (2 GiB) is
// reported as a failure.
CheckReport CheckRequestDocument(const char* data, int64_t size);

// The report as text for a person: |name| is how the document is called in it.
std::string FormatCheckReport(const CheckReport& report, const std::string& name);

// The place of byte |offset| in |data|, counted as TextPosition says.
TextPosition PositionOf(const char* data, int64_t offset, bool utf8);

}  // namespace zvimport
