/*
 * Reads a request document byte by byte into a record of header, attempts and chunks, then reworks
 * that record into the result the library's chunker is held against. WrittenChunker does the
 * reading: Run takes the header, then calls GetNextChunk until it gives nothing or something
 * throws, and ReadElement fills in the newest attempt as it goes. The mends do not run the
 * algorithm again; they take a finished LiteralReading, trim or fail it by its attempts' endings,
 * calls and offsets, and hand it on. OutcomeOf turns the last one into the form that is compared.
 * A reading holds the document as a view, so the buffer must outlive it.
 */
#include "support/literal_chunker.h"

#include <cctype>
#include <utility>

#include "segmentation/xml_lexing.h"

namespace zb_test {

namespace {

// Lies outside 0 to 255, so it can stand both for the end of the data and for an empty put-back
// slot.
constexpr int kEndOfData = -1;
constexpr int kElementsPerChunk = 100;
constexpr char kTrailer[] = "</ZVXMLMsgsRq></ZVXML>";

// A plain buffer read as a byte source: a position that only grows, and one
// slot for a byte put back, which still counts as read.
class PlainBytes {
 public:
  explicit PlainBytes(std::string_view bytes) : bytes_(bytes) {}
  int ReadByte() {
    // A byte put back is handed out again without moving position_, which counted it the first
    // time.
    if (pushedBack_ != kEndOfData) return std::exchange(pushedBack_, kEndOfData);
    if (position_ == bytes_.size()) return kEndOfData;
    // Without the cast a byte 0xFF could come out as -1 and pass for the end of the data;
    // std::isspace needs the unsigned value too.
    return static_cast<unsigned char>(bytes_[position_++]);
  }
  void UnreadByte(int byte) { pushedBack_ = byte; }
  int64_t Position() const { return static_cast<int64_t>(position_); }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
  int pushedBack_ = kEndOfData;
};

// What the algorithm throws: a message; where it stood is the position.
struct Thrown {
  const char* text;
};

// The algorithm, its operations named and numbered as written.
class WrittenChunker {
 public:
  explicit WrittenChunker(LiteralReading& reading) : reading_(reading), input_(reading.document) {}

  // Appends each byte to |dest| up to and including |text|; k is how many bytes of |text| the
  // latest bytes match. When the data ends first it answers false, and |dest| keeps what was read.
  bool ReadUntil(std::string& dest, const std::string& text) {
    size_t k = 0;
    const size_t n = text.size();
    do {
      const int b = input_.ReadByte();
      if (b == kEndOfData) return false;
      dest.push_back(static_cast<char>(b));
      k = static_cast<char>(b) == text[k] ? k + 1 : 0;
    } while (k < n);
    return true;
  }

  void ReadHeader() {
    if (!ReadUntil(header_, "<ZVXMLMsgsRq")) throw Thrown{kHeaderNotFound};
    // Goes on appending to the same header_, so the attributes of the block's start tag are kept,
    // up to the first ">".
    if (!ReadUntil(header_, ">")) throw Thrown{kHeaderEndNotFound};
  }

  // Reads the name from its second byte on, as ReadElement has already taken the first. False
  // means that the data ended within the name.
  bool ReadTagName(std::string& element, std::string& closingTag) {
    int b = input_.ReadByte();
    if (b == kEndOfData) return false;
    while (std::isspace(b) == 0 && b != '>') {
      element.push_back(static_cast<char>(b));
      closingTag.push_back(static_cast<char>(b));
      Attempt().name.push_back(static_cast<char>(b));
      b = input_.ReadByte();
      if (b == kEndOfData) return false;
    }
    // The blank or ">" behind the name goes back so that ReadUntil in ReadElement appends it to
    // the element, once.
    input_.UnreadByte(b);
    return true;
  }

  // True when a whole element was added to |out|, false at a closing tag or the end of the data, a
  // throw when the data ends after a "<". The bytes gather in a local string first, so an element
  // cut short adds nothing to |out|.
  bool ReadElement(std::string& out) {
    std::string element;
    int b = input_.ReadByte();
    if (b == kEndOfData) return Ends(LiteralAttempt::Ending::DataEnd);
    element.push_back(static_cast<char>(b));
    // Whatever stands before the "<", such as line breaks, stays in the element and so reaches the
    // chunk.
    while (b != '<') {
      b = input_.ReadByte();
      if (b == kEndOfData) return Ends(LiteralAttempt::Ending::DataEnd);
      element.push_back(static_cast<char>(b));
    }
    // The position already counts the "<": one at offset 40 leaves it at 41, so start is 40.
    Attempt().start = input_.Position() - 1;
    std::string closingTag = "</";
    b = input_.ReadByte();
    if (b == kEndOfData) throw Thrown{kEndBeforeBracket};
    if (b == '/') {
      Attempt().endTag = true;
      return Ends(LiteralAttempt::Ending::BlockEnd);
    }
    element.push_back(static_cast<char>(b));
    closingTag.push_back(static_cast<char>(b));
    Attempt().name.push_back(static_cast<char>(b));
    if (!ReadTagName(element, closingTag)) throw Thrown{kTagUnreadable};
    closingTag.push_back('>');
    // For "<Ab x>" the text sought is by now "</Ab>", built from "</", the name's bytes and ">".
    if (!ReadUntil(element, closingTag)) throw Thrown{kBlockEndNotFound};
    out += element;
    Ends(LiteralAttempt::Ending::Element);
    return true;
  }

  // Null when no element is left.
  std::optional<std::string> GetNextChunk() {
    std::string elements;
    int i = 0;
    do {
      // Attempts are counted, not elements: three elements and then the end tag make 4, while a
      // full chunk of 100 stops at 100 without trying for another. The new attempt must be in
      // place before ReadElement, which writes to the last one.
      ++count_;
      reading_.attempts.push_back(LiteralAttempt{});
      Attempt().count = count_;
      Attempt().call = call_;
      Attempt().begin = input_.Position();
      if (!ReadElement(elements)) break;
      ++i;
    } while (i < kElementsPerChunk);
    // Raised before the chunk is handed out, which is why Run records call_ - 1 for it.
    ++call_;
    if (i == 0) return std::nullopt;
    // Each appended up to its first NUL, as a NUL-terminated text.
    std::string chunk;
    chunk.append(header_.c_str());
    chunk.append(elements.c_str());
    chunk.append(kTrailer);
    return chunk;
  }

  void Run() {
    try {
      ReadHeader();
      reading_.header = header_;
      reading_.headerEnd = input_.Position();
      while (std::optional<std::string> chunk = GetNextChunk()) {
        reading_.chunks.push_back(
            LiteralChunk{std::move(*chunk), call_ - 1, count_, input_.Position()});
      }
    } catch (const Thrown& thrown) {
      reading_.failure = thrown.text;
      reading_.failureOffset = input_.Position();
      // No attempt exists yet when the header was what failed.
      if (!reading_.attempts.empty()) {
        LiteralAttempt& attempt = Attempt();
        attempt.ending = LiteralAttempt::Ending::Failed;
        attempt.end = input_.Position();
        if (attempt.start >= 0)
          reading_.unfinished = zb::ElementSpan{attempt.name, attempt.start, 0};
      }
    }
    reading_.finalCount = count_;
    reading_.finalPosition = input_.Position();
  }

 private:
  LiteralAttempt& Attempt() { return reading_.attempts.back(); }
  // Answers false so that ReadElement can return it directly; after a whole element that answer is
  // ignored.
  bool Ends(LiteralAttempt::Ending ending) {
    Attempt().ending = ending;
    Attempt().end = input_.Position();
    return false;
  }

  LiteralReading& reading_;
  PlainBytes input_;
  std::string header_;
  int32_t count_ = 0;
  int call_ = 0;
};

// The reading stops, failed, in the attempt |index| (or in the header when
// there is none): its chunk and every later one are lost.
void FailIn(LiteralReading& reading, std::optional<size_t> index, const char* text, int64_t offset,
            int64_t position) {
  reading.failure = text;
  reading.failureOffset = offset;
  reading.finalPosition = position;
  // A caller that knows the element the failure lies in must set it after this call.
  reading.unfinished.reset();
  if (!index) {
    reading.header.reset();
    reading.attempts.clear();
    reading.chunks.clear();
    reading.finalCount = 0;
    return;
  }
  reading.attempts.resize(*index + 1);
  LiteralAttempt& attempt = reading.attempts.back();
  attempt.ending = LiteralAttempt::Ending::Failed;
  attempt.end = position;
  // A failure in call 2 drops the chunks of calls 2 and up and keeps those of 0 and 1.
  while (!reading.chunks.empty() && reading.chunks.back().call >= attempt.call) {
    reading.chunks.pop_back();
  }
  reading.finalCount = attempt.count;
}

std::optional<size_t> FirstBlockEnd(const LiteralReading& reading) {
  for (size_t i = 0; i < reading.attempts.size(); ++i) {
    if (reading.attempts[i].ending == LiteralAttempt::Ending::BlockEnd) return i;
  }
  return std::nullopt;
}

}  // namespace

LiteralReading ReadLiterally(std::string_view document) {
  LiteralReading reading;
  reading.document = document;
  WrittenChunker(reading).Run();
  return reading;
}

LiteralReading WithNothingReadAfterBlockEnd(LiteralReading reading) {
  const std::optional<size_t> end = FirstBlockEnd(reading);
  if (!end) return reading;
  const LiteralAttempt blockEnd = reading.attempts[*end];
  reading.attempts.resize(*end + 1);
  // The chunk of the end tag's own call stays, as its elements stand before the tag.
  while (!reading.chunks.empty() && reading.chunks.back().call > blockEnd.call) {
    reading.chunks.pop_back();
  }
  const bool gaveChunk = !reading.chunks.empty() && reading.chunks.back().call == blockEnd.call;
  // The call after a chunk still counts its attempt, and reads nothing.
  reading.finalCount = blockEnd.count + (gaveChunk ? 1 : 0);
  reading.finalPosition = blockEnd.end;
  // A failure recorded here can only have come from an attempt after the block's end, since a
  // throw ends the run.
  reading.failure.reset();
  reading.failureOffset.reset();
  reading.unfinished.reset();
  return reading;
}

LiteralReading WithOnlyOwnEndTagEndingBlock(LiteralReading reading) {
  const std::optional<size_t> end = FirstBlockEnd(reading);
  if (!end) return reading;
  constexpr std::string_view kName = "ZVXMLMsgsRq";
  const int64_t tagStart = reading.attempts[*end].start;
  const std::string_view document = reading.document;
  // The last round, k equal to the name's 11 bytes, checks the byte behind the name. With the "<"
  // at 500 the name fills 502 to 512, that byte is at 513, and behindTag is 514.
  for (size_t k = 0; k <= kName.size(); ++k) {
    const size_t at = static_cast<size_t>(tagStart) + 2 + k;
    if (at >= document.size()) {
      FailIn(reading, end, kBlockEndNotFound, static_cast<int64_t>(document.size()),
             static_cast<int64_t>(document.size()));
      return reading;
    }
    const char byte = document[at];
    const bool fits = k < kName.size() ? byte == kName[k] : byte == '>' || zb::IsXmlBlank(byte);
    if (!fits) {
      // The offset is the tag's "<", but the position counts the byte that did not fit: "</Foo>"
      // at 500 fails on the "F" at 502, leaving the position at 503.
      FailIn(reading, end, kBlockEndNotFound, tagStart, static_cast<int64_t>(at) + 1);
      return reading;
    }
  }
  const int64_t behindTag = tagStart + 2 + static_cast<int64_t>(kName.size()) + 1;
  reading.attempts[*end].end = behindTag;
  reading.finalPosition = behindTag;
  // That chunk was handed out after the tag was read, so its position, from which its percentage
  // is worked out, moves too.
  if (!reading.chunks.empty() && reading.chunks.back().call == reading.attempts[*end].call) {
    reading.chunks.back().position = behindTag;
  }
  return reading;
}

LiteralReading WithNulAsDamage(LiteralReading reading) {
  const std::string_view read =
      reading.document.substr(0, static_cast<size_t>(reading.finalPosition));
  const size_t nul = read.find('\0');
  if (nul == std::string_view::npos) return reading;
  const auto offset = static_cast<int64_t>(nul);
  std::optional<size_t> index;
  for (size_t i = 0; i < reading.attempts.size(); ++i) {
    // The ranges join without overlapping, so at most one attempt holds the NUL; none does when it
    // lies in the header.
    if (reading.attempts[i].begin <= offset && offset < reading.attempts[i].end) index = i;
  }
  std::optional<zb::ElementSpan> unfinished;
  if (index) {
    const LiteralAttempt& attempt = reading.attempts[*index];
    if (attempt.start >= 0 && attempt.start < offset && !attempt.endTag) {
      // With the "<" at 40 and the NUL at 43, the name keeps the 2 bytes at 41 and 42. A count
      // beyond the name's length keeps all of it.
      const auto nameBytes = static_cast<size_t>(offset - attempt.start - 1);
      unfinished = zb::ElementSpan{attempt.name.substr(0, nameBytes), attempt.start, 0};
    }
  }
  FailIn(reading, index, kHoldsNul, offset, offset + 1);
  reading.unfinished = unfinished;
  return reading;
}

LiteralReading WithDataEndAsDamage(LiteralReading reading) {
  for (size_t i = 0; i < reading.attempts.size(); ++i) {
    if (reading.attempts[i].ending != LiteralAttempt::Ending::DataEnd) continue;
    const auto size = static_cast<int64_t>(reading.document.size());
    // The chunk of the same call goes too: three elements and then the end of the data leave no
    // chunk and a final count of 4.
    FailIn(reading, i, kBlockEndNotFound, size, size);
    break;
  }
  return reading;
}

// The NUL search goes up to finalPosition, so the two mends that settle where reading stops must
// come before it.
LiteralReading ReadAsTheChunkerDoes(std::string_view document) {
  return WithDataEndAsDamage(WithNulAsDamage(
      WithOnlyOwnEndTagEndingBlock(WithNothingReadAfterBlockEnd(ReadLiterally(document)))));
}

ChunkingOutcome OutcomeOf(const LiteralReading& reading) {
  ChunkingOutcome outcome;
  if (reading.header) outcome.header = *reading.header;
  const auto size = static_cast<int64_t>(reading.document.size());
  for (const LiteralChunk& chunk : reading.chunks) {
    outcome.chunks.push_back(chunk.text);
    outcome.counts.push_back(chunk.count);
    // Rounded down: position 150 of 400 bytes gives 37.
    outcome.percents.push_back(size == 0 ? 100 : chunk.position * 100 / size);
  }
  outcome.finalCount = reading.finalCount;
  outcome.finalPosition = reading.finalPosition;
  outcome.failure = reading.failure;
  outcome.failureOffset = reading.failureOffset;
  for (const LiteralAttempt& attempt : reading.attempts) {
    if (attempt.ending == LiteralAttempt::Ending::Element) {
      outcome.elements.push_back(zb::ElementSpan{attempt.name, attempt.start, attempt.end});
    } else if (attempt.ending == LiteralAttempt::Ending::BlockEnd) {
      outcome.blockEnd = attempt.start;
    }
  }
  outcome.unfinished = reading.unfinished;
  return outcome;
}

}  // namespace zb_test
