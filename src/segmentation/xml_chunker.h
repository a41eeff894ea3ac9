#pragma once

// Cuts one request document into complete request documents of at most 100
// request elements each. It reads its source once, front to back, and finds
// its way by a few textual landmarks instead of parsing XML:
//   header  - everything up to the first ">" after "<ZVXMLMsgsRq";
//   element - "<" + name ... "</" + name + ">", with the text before it;
//   end     - the first "</" where an element would begin, which must be
//             the block's own end tag, "</ZVXMLMsgsRq" then a blank or ">".
// Each chunk is the header, the elements, and "</ZVXMLMsgsRq></ZVXML>".
//
// It searches the source's spans for the landmarks rather than stepping
// through them a byte at a time, and copies each stretch into its chunk
// once; what it hands out is byte for byte what the algorithm that reads one
// byte at a time makes of the document, except where that algorithm would
// lose or cut data in silence: a NUL, data that ends before the block's end
// tag, and a closing tag of another name in its place are damage here, and
// nothing after the end tag is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failures.h"
#include "segmentation/byte_search.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

// Told of the bytes that a scan of a chunk reads (XmlChunker::ScanNextChunk),
// each once and in order, with their offset in the source's data: from
// where the scan began up to where it leaves the source.
class ScannedBytes {
 public:
  virtual void Read(std::string_view bytes, int64_t offset) = 0;

 protected:
  ScannedBytes() = default;
  ~ScannedBytes() = default;
  ScannedBytes(const ScannedBytes&) = default;
  ScannedBytes& operator=(const ScannedBytes&) = default;
};

// A complete request document, owned by whoever receives it.
using RequestChunk = std::string;

// What closes every chunk, after its elements.
inline constexpr std::string_view kChunkTrailer = "</ZVXMLMsgsRq></ZVXML>";

// One request element as the chunker cut it, in offsets from the start of
// the source's data.
struct ElementSpan {
  std::string name;   // as far as it was read
  int64_t start = 0;  // its "<"
  int64_t end = 0;    // behind its closing tag; 0 while it is unfinished
};

inline bool operator==(const ElementSpan& a, const ElementSpan& b) {
  return a.name == b.name && a.start == b.start && a.end == b.end;
}
inline bool operator!=(const ElementSpan& a, const ElementSpan& b) { return !(a == b); }

// What one read of a chunk cut, for a reader that needs to know where the
// pieces of a chunk lie in the document (a check of the document, say).
// Filled as the read goes: after a failure it holds the elements read before
// it and the element that the failure lies in.
struct ChunkSpans {
  std::vector<ElementSpan> elements;  // the chunk's, in order
  // After a failure inside an element (after its "<"): that element.
  std::optional<ElementSpan> unfinished;
  // The "<" of the block's end tag, when this read met it.
  std::optional<int64_t> blockEnd;
};

class XmlChunker {
 public:
  // |input| is borrowed and must outlive the chunker.
  explicit XmlChunker(XmlChunkerInput& input);
  virtual ~XmlChunker() = default;
  XmlChunker(const XmlChunker&) = delete;
  XmlChunker& operator=(const XmlChunker&) = delete;

  // Reads the header; call once, before GetNextChunk. Throws NarrowFailure
  // when the data ends before the header does or holds a NUL. Every failure
  // about the document tells the source's position of the damage: the
  // offset of the NUL, of the end of the data, or of a stray closing tag.
  void ReadHeader();

  // The next chunk, or nothing when the request block has ended; stop at the
  // first nothing. Throws NarrowFailure when the data ends before the
  // block's end tag, holds a NUL, or holds another closing tag where an
  // element would begin (offset: its "<"); the elements gathered for the
  // chunk are then lost, those handed out before stay so. |spans|, when
  // given, is emptied and then tells where this read found what it cut.
  std::optional<RequestChunk> GetNextChunk(ChunkSpans* spans = nullptr);

  // The same into |chunk|, whose storage is reused: false when nothing is
  // left (|chunk| then holds nothing of use).
  bool ReadNextChunk(RequestChunk& chunk, ChunkSpans* spans = nullptr);

  // Reads the next chunk as ReadNextChunk does, with the same failures, the
  // same count, the same spans and the source left in the same place, but
  // keeps none of its bytes: |elementsEnd| receives where the chunk's last
  // element ends in the source's data. The chunk's text is the header, the
  // source's bytes from where this read began up to |elementsEnd|, and
  // kChunkTrailer. |seen|, when given, is told of every byte the scan reads.
  // A chunker that has not read the header may scan too: it reads from
  // where its source stands, which must be where the text before an element
  // begins, as for a second look at a chunk that was read before.
  bool ScanNextChunk(int64_t& elementsEnd, ScannedBytes* seen = nullptr,
                     ChunkSpans* spans = nullptr);

  // Element reads attempted so far: one per element, plus one for the
  // attempt that met the end of the request block (or failed).
  virtual int32_t GetCount();
  // Whether a read met the end of the request block: its attempt is then in
  // the count, though no element came of it.
  bool blockEnded() const { return blockEnd_.has_value(); }
  // Where the "<" of the block's end tag stands, once a read met it.
  std::optional<int64_t> blockEnd() const { return blockEnd_; }

  XmlChunkerInput& input() { return input_; }
  const std::string& header() const { return header_; }

 private:
  // The span of the source being read is [next_, end_); its bytes from
  // kept_ to next_ are read but not yet appended to where they belong.
  // Makes the span non-empty, first appending the rest of the old one to
  // |dest|; false at the end of the data.
  bool Refill(std::string& dest);
  void AppendKept(std::string& dest);
  // Hands the unread rest of the span back, so that the source's position
  // and percent tell exactly what was read.
  void GiveBackSpan();
  // Where |at|, a byte of the current span, stands in the source's data.
  int64_t OffsetOf(const char* at) const { return spanOffset_ + (at - spanBegin_); }

  bool ReadUntil(std::string& dest, std::string_view text);
  bool ReadElement(std::string& chunk, ChunkSpans* spans);
  std::string_view ReadClosingTag(std::string& chunk, char first);
  void ReadBlockEndTag(std::string& chunk, int64_t tagStart);

  void NoteUnfinished();
  [[noreturn]] void FailAtEnd(const char* text);
  [[noreturn]] void FailAtNul(const char* nul);
  [[noreturn]] void FailAtStrayTag(int64_t tagStart);

  XmlChunkerInput& input_;
  std::string header_;
  int32_t count_ = 0;
  std::optional<int64_t> blockEnd_;

  ByteOrNulFinder findByte_;
  TextFinder findText_;
  NameEndFinder findNameEnd_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  const char* kept_ = nullptr;
  const char* spanBegin_ = nullptr;
  int64_t spanOffset_ = 0;
  std::string closingTag_;
  char shortTag_[64];
  // While an element is read for a caller that wants spans: where a
  // failure tells it as unfinished.
  ChunkSpans* openSpans_ = nullptr;
  int64_t openStart_ = 0;
  std::string_view openName_;
  size_t lastChunkSize_ = 0;
  // While a chunk is scanned, what is read is dropped instead of appended,
  // and shown to |seen_| when there is one.
  bool discards_ = false;
  ScannedBytes* seen_ = nullptr;
};

}  // namespace zb
