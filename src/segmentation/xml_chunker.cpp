#include "segmentation/xml_chunker.h"

#include <cctype>

#include "platform/failures.h"

namespace zb {

namespace {

constexpr int kEndOfData = -1;
constexpr int kElementsPerChunk = 100;
constexpr char kTrailer[] = "</ZVXMLMsgsRq></ZVXML>";

bool IsNameEnd(int byte) { return byte == '>' || std::isspace(byte) != 0; }

}  // namespace

// Every byte read stays in |dest|, |text| included. The byte that breaks a
// partial match is not tried again as the first byte of |text|; that is how
// the product's requests have always been cut, so it stays.
bool XmlChunker::ReadUntil(std::string& dest, const std::string& text) {
  size_t matched = 0;
  while (matched < text.size()) {
    const int byte = input_.ReadByte();
    if (byte == kEndOfData) return false;
    dest.push_back(static_cast<char>(byte));
    matched = (static_cast<char>(byte) == text[matched]) ? matched + 1 : 0;
  }
  return true;
}

void XmlChunker::ReadHeader() {
  if (!ReadUntil(header_, "<ZVXMLMsgsRq")) {
    throw NarrowFailure{
        "Internal error: Unable to find the header of the xml file.  Perhaps the file is "
        "incomplete or corrupt."};
  }
  // The first ">" ends the header, even one inside an attribute value.
  if (!ReadUntil(header_, ">")) {
    throw NarrowFailure{
        "Internal error: Unable to find the end of the header in the xml file.  Perhaps the file "
        "is incomplete or corrupt."};
  }
}

// Reads the rest of a start tag's name into both strings and puts back the
// white space or ">" that ended it.
bool XmlChunker::ReadTagName(std::string& element, std::string& closingTag) {
  int byte = input_.ReadByte();
  if (byte == kEndOfData) return false;
  while (!IsNameEnd(byte)) {
    element.push_back(static_cast<char>(byte));
    closingTag.push_back(static_cast<char>(byte));
    byte = input_.ReadByte();
    if (byte == kEndOfData) return false;
  }
  input_.UnreadByte(byte);
  return true;
}

// Reads one element with the text before it into |out|. False means the end
// of the request block ("</") or the end of the data between elements; the
// text read before either is dropped.
bool XmlChunker::ReadElement(std::string& out) {
  std::string element;
  int byte = input_.ReadByte();
  if (byte == kEndOfData) return false;
  element.push_back(static_cast<char>(byte));
  while (byte != '<') {
    byte = input_.ReadByte();
    if (byte == kEndOfData) return false;
    element.push_back(static_cast<char>(byte));
  }

  std::string closingTag = "</";
  byte = input_.ReadByte();
  if (byte == kEndOfData) {
    throw NarrowFailure{
        "Internal error: Unable to read tag from xml file, end-of-file encountered before opening "
        "bracket.  Perhaps the file is incomplete or corrupt."};
  }
  if (byte == '/') return false;

  // The name's first byte is taken whatever it is.
  element.push_back(static_cast<char>(byte));
  closingTag.push_back(static_cast<char>(byte));
  if (!ReadTagName(element, closingTag)) {
    throw NarrowFailure{
        "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or "
        "corrupt."};
  }
  closingTag.push_back('>');
  if (!ReadUntil(element, closingTag)) {
    throw NarrowFailure{
        "Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete "
        "or corrupt."};
  }
  out += element;
  return true;
}

std::optional<RequestChunk> XmlChunker::GetNextChunk() {
  std::string elements;
  int read = 0;
  // A full chunk stops at its 100th element without attempting another read.
  while (read < kElementsPerChunk) {
    ++count_;
    if (!ReadElement(elements)) break;
    ++read;
  }
  if (read == 0) return std::nullopt;

  // Header and elements go in as C texts, up to a first NUL; a request
  // document holds none, and the product takes the chunk as a C text anyway.
  RequestChunk chunk;
  chunk.append(header_.c_str());
  chunk.append(elements.c_str());
  chunk.append(kTrailer);
  return chunk;
}

int32_t XmlChunker::GetCount() { return count_; }

}  // namespace zb
