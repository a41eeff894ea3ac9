#pragma once

// The request chunker's algorithm as it was first written down, typed
// literally over a plain buffer: one byte at a time, one byte put back,
// every byte appended as it is read, the caller stopping at the first
// nothing or failure. It is the oracle that the library's chunker is held
// against, in the tests, the differential fuzz target and the benchmark.
//
// The library departs from it in a few places, each because the written
// algorithm loses or corrupts data there in silence. Each departure is a
// mend of its own below, applied to what the algorithm made of the
// document, so that a reader sees exactly where and why the two differ;
// ReadAsTheChunkerDoes applies them all, in order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "segmentation/xml_chunker.h"
#include "support/chunking_outcome.h"

namespace zb_test {

// The chunker's messages, as they were written down, and the one for a NUL.
inline constexpr char kHeaderNotFound[] =
    "Internal error: Unable to find the header of the xml file.  Perhaps the file is incomplete or "
    "corrupt.";
inline constexpr char kHeaderEndNotFound[] =
    "Internal error: Unable to find the end of the header in the xml file.  Perhaps the file is "
    "incomplete or corrupt.";
inline constexpr char kEndBeforeBracket[] =
    "Internal error: Unable to read tag from xml file, end-of-file encountered before opening "
    "bracket.  Perhaps the file is incomplete or corrupt.";
inline constexpr char kTagUnreadable[] =
    "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or corrupt.";
inline constexpr char kBlockEndNotFound[] =
    "Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete or "
    "corrupt.";
inline constexpr char kHoldsNul[] =
    "Internal error: The xml file holds a NUL character.  Perhaps the file is incomplete or "
    "corrupt.";

// One call of the algorithm's ReadElement.
struct LiteralAttempt {
  enum class Ending {
    Element,   // read an element
    BlockEnd,  // met "</" where an element would begin
    DataEnd,   // the data ended before a "<"
    Failed,    // threw, or a mend made it fail
  } ending = Ending::Failed;
  int32_t count = 0;    // the chunker's count during it
  int call = 0;         // the GetNextChunk call it belongs to, from 0
  int64_t begin = 0;    // bytes read before it
  int64_t end = 0;      // bytes read after it
  int64_t start = -1;   // its "<", -1 when it read none
  bool endTag = false;  // that "<" began a closing tag
  std::string name;     // the element's name as far as it was read
};

// A chunk that a call handed out.
struct LiteralChunk {
  std::string text;
  int call = 0;
  int32_t count = 0;     // after the call
  int64_t position = 0;  // bytes read after the call
};

// Everything one run made of a document.
struct LiteralReading {
  std::string_view document;
  std::optional<std::string> header;  // once read
  int64_t headerEnd = 0;
  std::vector<LiteralAttempt> attempts;
  std::vector<LiteralChunk> chunks;
  int32_t finalCount = 0;
  int64_t finalPosition = 0;
  std::optional<std::string> failure;
  std::optional<int64_t> failureOffset;
  // The element that the failure lies in, when it lies after an element's "<".
  std::optional<zb::ElementSpan> unfinished;
};

// The written algorithm, run as the import runs it.
LiteralReading ReadLiterally(std::string_view document);

// Nothing after the "</" that ends the request block is read. The written
// algorithm reads on at the next call after a chunk of fewer than 100
// elements, and takes whatever follows "</ZVXMLMsgsRq>" for more elements.
LiteralReading WithNothingReadAfterBlockEnd(LiteralReading reading);

// Only the block's own end tag ends the block: the "</" must be followed by
// "ZVXMLMsgsRq" and a blank or ">", which are read too. Any other closing
// tag there fails with the end-of-block message at its "<"; the written
// algorithm ends the block at it and drops every element after it.
LiteralReading WithOnlyOwnEndTagEndingBlock(LiteralReading reading);

// A NUL among the bytes read is damage at its offset (the NUL counts as
// read). The written algorithm cuts the header and the elements short at it
// when it puts a chunk together, so the product would get a chunk cut short.
LiteralReading WithNulAsDamage(LiteralReading reading);

// Data that ends where an element or the block's end should begin is a
// document cut short, failing with the end-of-block message at its end; the
// written algorithm takes it for the block's end and reports success.
LiteralReading WithDataEndAsDamage(LiteralReading reading);

// ReadLiterally with every mend above, in that order: what the library's
// chunker makes of the document.
LiteralReading ReadAsTheChunkerDoes(std::string_view document);

// What a reading shows its caller, as ChunkAll records it of a chunker.
ChunkingOutcome OutcomeOf(const LiteralReading& reading);

}  // namespace zb_test
