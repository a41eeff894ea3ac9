#include "literal_chunker.h"

#include <cctype>

#include "platform/failures.h"

namespace zb_test {

using zb::NarrowFailure;

namespace {

constexpr int kEndOfData = -1;
constexpr int kElementsPerChunk = 100;
constexpr char kTrailer[] = "</ZVXMLMsgsRq></ZVXML>";

constexpr char kBlockEndNotFound[] =
    "Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete or "
    "corrupt.";

bool IsNameEnd(int byte) { return byte == '>' || std::isspace(byte) != 0; }

}  // namespace

// A request document holds no NUL; one that does is damaged (a file cut short
// and zero-filled, say), and a chunk that held it would reach the product cut
// short at it.
int LiteralChunker::TakeByte() {
  const int byte = input_.ReadByte();
  if (byte == 0) {
    throw NarrowFailure{
        "Internal error: The xml file holds a NUL character.  Perhaps the file is incomplete or "
        "corrupt.",
        input_.GetPosition() - 1};
  }
  return byte;
}

// Every other damage is the data ending too soon, found at its end.
NarrowFailure LiteralChunker::EndTooSoon(const char* text) {
  return NarrowFailure{text, input_.GetPosition()};
}

// Every byte read stays in |dest|, |text| included. The byte that breaks a
// partial match is not tried again as the first byte of |text|; that is how
// the product's requests have always been cut, so it stays.
bool LiteralChunker::ReadUntil(std::string& dest, const std::string& text) {
  size_t matched = 0;
  while (matched < text.size()) {
    const int byte = TakeByte();
    if (byte == kEndOfData) return false;
    dest.push_back(static_cast<char>(byte));
    matched = (static_cast<char>(byte) == text[matched]) ? matched + 1 : 0;
  }
  return true;
}

void LiteralChunker::ReadHeader() {
  if (!ReadUntil(header_, "<ZVXMLMsgsRq")) {
    throw EndTooSoon(
        "Internal error: Unable to find the header of the xml file.  Perhaps the file is "
        "incomplete or corrupt.");
  }
  // The first ">" ends the header, even one inside an attribute value.
  if (!ReadUntil(header_, ">")) {
    throw EndTooSoon(
        "Internal error: Unable to find the end of the header in the xml file.  Perhaps the file "
        "is incomplete or corrupt.");
  }
}

// Reads the rest of a start tag's name into both strings and puts back the
// white space or ">" that ended it.
bool LiteralChunker::ReadTagName(std::string& element, std::string& closingTag) {
  int byte = TakeByte();
  if (byte == kEndOfData) return false;
  while (!IsNameEnd(byte)) {
    element.push_back(static_cast<char>(byte));
    closingTag.push_back(static_cast<char>(byte));
    byte = TakeByte();
    if (byte == kEndOfData) return false;
  }
  input_.UnreadByte(byte);
  return true;
}

// Reads one element with the text before it into |out|. False means the end
// of the request block ("</"); the text read before it is dropped. Data that
// ends where an element or that "</" should begin is a document cut short.
bool LiteralChunker::ReadElement(std::string& out) {
  std::string element;
  int byte = kEndOfData;
  do {
    byte = TakeByte();
    if (byte == kEndOfData) throw EndTooSoon(kBlockEndNotFound);
    element.push_back(static_cast<char>(byte));
  } while (byte != '<');

  std::string closingTag = "</";
  byte = TakeByte();
  if (byte == kEndOfData) {
    throw EndTooSoon(
        "Internal error: Unable to read tag from xml file, end-of-file encountered before opening "
        "bracket.  Perhaps the file is incomplete or corrupt.");
  }
  if (byte == '/') return false;

  // The name's first byte is taken whatever it is.
  element.push_back(static_cast<char>(byte));
  closingTag.push_back(static_cast<char>(byte));
  if (!ReadTagName(element, closingTag)) {
    throw EndTooSoon(
        "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or "
        "corrupt.");
  }
  closingTag.push_back('>');
  if (!ReadUntil(element, closingTag)) throw EndTooSoon(kBlockEndNotFound);
  out += element;
  return true;
}

std::optional<zb::RequestChunk> LiteralChunker::GetNextChunk() {
  std::string elements;
  int read = 0;
  // A full chunk stops at its 100th element without attempting another read.
  while (read < kElementsPerChunk) {
    ++count_;
    // Nothing after the "</" that ended the block is read: it is no element.
    if (blockEnded_ || !ReadElement(elements)) {
      blockEnded_ = true;
      break;
    }
    ++read;
  }
  if (read == 0) return std::nullopt;

  // Neither the header nor the elements hold a NUL: reading one fails.
  zb::RequestChunk chunk;
  chunk.reserve(header_.size() + elements.size() + sizeof kTrailer - 1);
  chunk.append(header_);
  chunk.append(elements);
  chunk.append(kTrailer);
  return chunk;
}

}  // namespace zb_test
