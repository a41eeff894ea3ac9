#include "segmentation/xml_chunker.h"

#include <utility>

#include "segmentation/xml_lexing.h"

namespace zb {

namespace {

constexpr int kElementsPerChunk = 100;
constexpr std::string_view kBlockName = "ZVXMLMsgsRq";

constexpr char kHeaderNotFound[] =
    "Internal error: Unable to find the header of the xml file.  Perhaps the file is incomplete or "
    "corrupt.";
constexpr char kHeaderEndNotFound[] =
    "Internal error: Unable to find the end of the header in the xml file.  Perhaps the file is "
    "incomplete or corrupt.";
constexpr char kEndBeforeBracket[] =
    "Internal error: Unable to read tag from xml file, end-of-file encountered before opening "
    "bracket.  Perhaps the file is incomplete or corrupt.";
constexpr char kTagUnreadable[] =
    "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or corrupt.";
constexpr char kBlockEndNotFound[] =
    "Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete or "
    "corrupt.";
// A request document holds no NUL; one that does is damaged (a file cut
// short and zero-filled, say), and the product would take a chunk that held
// one as cut short at it.
constexpr char kHoldsNul[] =
    "Internal error: The xml file holds a NUL character.  Perhaps the file is incomplete or "
    "corrupt.";

// A read's spans tell only what that read found.
void Empty(ChunkSpans* spans) {
  if (spans == nullptr) return;
  spans->elements.clear();
  spans->unfinished.reset();
  spans->blockEnd.reset();
}

}  // namespace

XmlChunker::XmlChunker(XmlChunkerInput& input)
    : input_(input),
      findByte_(ChooseByteOrNulFinder()),
      findText_(ChooseTextFinder()),
      findNameEnd_(ChooseNameEndFinder()) {}

bool XmlChunker::Refill(std::string& dest) {
  std::string_view span;
  try {
    AppendKept(dest);
    span = input_.ReadSpan();
  } catch (...) {
    // A source that cannot be read, or memory that runs out, leaves the
    // element unfinished as any other failure does.
    NoteUnfinished();
    throw;
  }
  next_ = kept_ = spanBegin_ = span.data();
  end_ = next_ + span.size();
  spanOffset_ = input_.GetPosition() - static_cast<int64_t>(span.size());
  return !span.empty();
}

void XmlChunker::AppendKept(std::string& dest) {
  const auto size = static_cast<size_t>(next_ - kept_);
  if (!discards_) {
    dest.append(kept_, size);
  } else if (seen_ != nullptr && size != 0) {
    seen_->Read(std::string_view(kept_, size), OffsetOf(kept_));
  }
  kept_ = next_;
}

void XmlChunker::GiveBackSpan() {
  input_.UnreadSpan(static_cast<size_t>(end_ - next_));
  next_ = end_ = kept_ = spanBegin_ = nullptr;
}

// An element whose "<" was read and that a failure leaves unfinished is
// told with the name as far as it was read.
void XmlChunker::NoteUnfinished() {
  if (openSpans_ == nullptr) return;
  ChunkSpans* spans = openSpans_;
  openSpans_ = nullptr;
  spans->unfinished = ElementSpan{std::string(openName_), openStart_, 0};
}

void XmlChunker::FailAtEnd(const char* text) {
  NoteUnfinished();
  next_ = end_ = kept_ = spanBegin_ = nullptr;
  throw NarrowFailure{text, input_.GetPosition()};
}

// The NUL counts as read, as it would for a reader of one byte at a time.
void XmlChunker::FailAtNul(const char* nul) {
  NoteUnfinished();
  next_ = nul + 1;
  GiveBackSpan();
  throw NarrowFailure{kHoldsNul, input_.GetPosition() - 1};
}

// A closing tag of any other name where an element would begin ends
// nothing: taking it for the block's end would drop every element after it
// in silence. The byte that showed it counts as read.
void XmlChunker::FailAtStrayTag(int64_t tagStart) {
  ++next_;
  GiveBackSpan();
  throw NarrowFailure{kBlockEndNotFound, tagStart};
}

// Every byte read goes to |dest|, |text| included. The byte that breaks a
// partial match is not tried again as the first byte of |text|; that is how
// the product's requests have always been cut, so it stays.
bool XmlChunker::ReadUntil(std::string& dest, std::string_view text) {
  size_t matched = 0;
  while (true) {
    if (next_ == end_ && !Refill(dest)) return false;
    const TextSearch search = findText_(next_, end_, text, matched);
    next_ = search.at;
    if (search.outcome == TextSearch::Found) return true;
    if (search.outcome == TextSearch::Nul) FailAtNul(search.at);
  }
}

void XmlChunker::ReadHeader() {
  if (!ReadUntil(header_, "<ZVXMLMsgsRq")) FailAtEnd(kHeaderNotFound);
  // The first ">" ends the header, even one inside an attribute value.
  if (!ReadUntil(header_, ">")) FailAtEnd(kHeaderEndNotFound);
  AppendKept(header_);
  GiveBackSpan();
}

// Reads one element with the text before it into |chunk|. False means the
// end of the request block, whose text before it the caller drops. Data
// that ends where an element or the block's end tag should begin is a
// document cut short.
bool XmlChunker::ReadElement(std::string& chunk, ChunkSpans* spans) {
  int64_t start = 0;
  while (true) {
    if (next_ == end_ && !Refill(chunk)) FailAtEnd(kBlockEndNotFound);
    const char* found = findByte_(next_, end_, '<');
    next_ = found;
    if (found == end_) continue;
    if (*found == '\0') FailAtNul(found);
    start = OffsetOf(found);
    ++next_;
    break;
  }
  // Until the element is whole, a failure tells it as unfinished.
  openSpans_ = spans;
  openStart_ = start;
  openName_ = std::string_view();

  if (next_ == end_ && !Refill(chunk)) FailAtEnd(kEndBeforeBracket);
  const char first = *next_;
  if (first == '\0') FailAtNul(next_);
  ++next_;
  if (first == '/') {
    openSpans_ = nullptr;
    ReadBlockEndTag(chunk, start);
    blockEnd_ = start;
    if (spans != nullptr) spans->blockEnd = start;
    return false;
  }

  // The name's first byte is taken whatever it is; the rest ends where the
  // chunker's names end, at a byte that the search for the closing tag then
  // reads first.
  const std::string_view closingTag = ReadClosingTag(chunk, first);
  openName_ = closingTag.substr(2, closingTag.size() - 3);
  if (!ReadUntil(chunk, closingTag)) FailAtEnd(kBlockEndNotFound);
  if (spans != nullptr) {
    spans->elements.push_back(ElementSpan{std::string(openName_), start, OffsetOf(next_)});
  }
  openSpans_ = nullptr;
  return true;
}

// Reads the rest of an element's name, whose first byte |first| is read,
// and gives the tag that closes the element. A name that ends in the span
// and is short, as the product's are, is put together in |shortTag_|,
// without the string's calls.
std::string_view XmlChunker::ReadClosingTag(std::string& chunk, char first) {
  if (next_ != end_) {
    const char* nameEnd = findNameEnd_(next_, end_);
    const auto rest = static_cast<size_t>(nameEnd - next_);
    if (nameEnd != end_ && *nameEnd != '\0' && rest + 4 <= sizeof shortTag_) {
      shortTag_[0] = '<';
      shortTag_[1] = '/';
      shortTag_[2] = first;
      for (size_t i = 0; i < rest; ++i) shortTag_[3 + i] = next_[i];
      shortTag_[3 + rest] = '>';
      next_ = nameEnd;
      return std::string_view(shortTag_, rest + 4);
    }
  }
  closingTag_.assign("</");
  closingTag_.push_back(first);
  while (true) {
    if (next_ == end_ && !Refill(chunk)) {
      openName_ = std::string_view(closingTag_).substr(2);
      FailAtEnd(kTagUnreadable);
    }
    const char* nameEnd = findNameEnd_(next_, end_);
    closingTag_.append(next_, static_cast<size_t>(nameEnd - next_));
    next_ = nameEnd;
    if (next_ == end_) continue;
    if (*next_ == '\0') {
      openName_ = std::string_view(closingTag_).substr(2);
      FailAtNul(next_);
    }
    break;
  }
  closingTag_.push_back('>');
  return closingTag_;
}

// Reads the rest of the block's end tag, whose "</" stands at |tagStart|:
// its name and the byte behind it, and nothing further. That byte is one of
// XML's blanks or ">", the only bytes that XML lets follow an end tag's
// name; a longer name that begins the same way is another tag.
void XmlChunker::ReadBlockEndTag(std::string& chunk, int64_t tagStart) {
  for (size_t matched = 0; matched <= kBlockName.size(); ++matched) {
    if (next_ == end_ && !Refill(chunk)) FailAtEnd(kBlockEndNotFound);
    const char byte = *next_;
    if (byte == '\0') FailAtNul(next_);
    const bool fits =
        matched < kBlockName.size() ? byte == kBlockName[matched] : byte == '>' || IsXmlBlank(byte);
    if (!fits) FailAtStrayTag(tagStart);
    ++next_;
  }
}

bool XmlChunker::ReadNextChunk(RequestChunk& chunk, ChunkSpans* spans) {
  chunk.clear();
  Empty(spans);
  // Once the block has ended there is nothing to gather, and nothing may be
  // allocated: an import whose every chunk went in must not fail for want of
  // memory here, or a host that retries it imports everything twice.
  if (blockEnd_) {
    ++count_;
    return false;
  }
  chunk.reserve(lastChunkSize_ + lastChunkSize_ / 8);
  chunk.append(header_);
  // The elements of one chunk lie together in the document; only the text
  // before the block's end is dropped. |complete| is where the chunk's last
  // whole element ends, counted as if the kept bytes had been appended.
  size_t complete = chunk.size();
  int read = 0;
  // A full chunk stops at its 100th element without attempting another read.
  while (read < kElementsPerChunk) {
    ++count_;
    if (!ReadElement(chunk, spans)) {
      const size_t appended = chunk.size();
      if (complete > appended) {
        chunk.append(kept_, complete - appended);
      } else {
        chunk.resize(complete);
      }
      kept_ = next_;
      break;
    }
    ++read;
    complete = chunk.size() + static_cast<size_t>(next_ - kept_);
  }
  AppendKept(chunk);
  GiveBackSpan();
  if (read == 0) return false;
  chunk.append(kChunkTrailer);
  lastChunkSize_ = chunk.size();
  return true;
}

bool XmlChunker::ScanNextChunk(int64_t& elementsEnd, ScannedBytes* seen, ChunkSpans* spans) {
  Empty(spans);
  if (blockEnd_) {
    ++count_;
    return false;
  }
  // Nothing is appended to |unused| while the chunker discards; it is only
  // where the reading would put the bytes.
  std::string unused;
  struct Discarding {
    XmlChunker& chunker;
    Discarding(XmlChunker& c, ScannedBytes* seen) : chunker(c) {
      chunker.discards_ = true;
      chunker.seen_ = seen;
    }
    ~Discarding() {
      chunker.discards_ = false;
      chunker.seen_ = nullptr;
    }
    Discarding(const Discarding&) = delete;
    Discarding& operator=(const Discarding&) = delete;
  } discarding(*this, seen);
  int64_t end = 0;
  int read = 0;
  while (read < kElementsPerChunk) {
    ++count_;
    if (!ReadElement(unused, spans)) break;
    ++read;
    end = OffsetOf(next_);
  }
  AppendKept(unused);
  GiveBackSpan();
  if (read == 0) return false;
  elementsEnd = end;
  return true;
}

std::optional<RequestChunk> XmlChunker::GetNextChunk(ChunkSpans* spans) {
  RequestChunk chunk;
  if (!ReadNextChunk(chunk, spans)) return std::nullopt;
  return std::optional<RequestChunk>(std::move(chunk));
}

int32_t XmlChunker::GetCount() { return count_; }

}  // namespace zb
