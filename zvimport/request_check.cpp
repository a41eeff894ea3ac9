#include "request_check.h"

#include <limits>
#include <sstream>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_utf16_chunker_input.h"

namespace zvimport {

namespace {

// ---------------------------------------------------------------------------
// Element walk. The chunker hands out whole chunks and keeps no record of the
// elements inside them, so the check walks the same landmarks again over the
// stretch of the document that each chunk was cut from: the text before an
// element up to its "<", the name up to white space or ">", then the first
// "</name>" found the way the chunker finds it (a broken partial match does
// not restart at the breaking byte).
// ---------------------------------------------------------------------------

bool IsNameEnd(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r' || byte == '>';
}

struct WalkedElement {
  enum class Kind { Element, EndOfBlock, EndOfData, Incomplete } kind = Kind::EndOfData;
  std::string name;
  int64_t start = 0;  // offset of the "<"
  int64_t next = 0;   // offset after the closing tag
};

WalkedElement WalkElement(const char* data, int64_t pos, int64_t end) {
  WalkedElement walked;
  while (pos < end && data[pos] != '<') ++pos;
  if (pos == end) return walked;
  walked.start = pos++;
  walked.kind = WalkedElement::Kind::Incomplete;
  if (pos == end) return walked;
  if (data[pos] == '/') {
    walked.kind = WalkedElement::Kind::EndOfBlock;
    return walked;
  }
  walked.name += data[pos++];
  while (pos < end && !IsNameEnd(static_cast<unsigned char>(data[pos]))) walked.name += data[pos++];
  if (pos == end) return walked;
  const std::string closingTag = "</" + walked.name + ">";
  size_t matched = 0;
  while (pos < end) {
    matched = data[pos++] == closingTag[matched] ? matched + 1 : 0;
    if (matched == closingTag.size()) {
      walked.kind = WalkedElement::Kind::Element;
      walked.next = pos;
      return walked;
    }
  }
  return walked;
}

void Tally(std::vector<ElementTally>& tallies, const std::string& name, int64_t count = 1) {
  for (ElementTally& tally : tallies) {
    if (tally.name == name) {
      tally.count += count;
      return;
    }
  }
  tallies.push_back({name, count});
}

// ---------------------------------------------------------------------------
// Screening of the bytes that an import sends.
// ---------------------------------------------------------------------------

struct Flaw {
  int64_t offset;
  std::string message;
  DamageEffect effect;
};

// The length of the UTF-8 sequence at |p|, or 0 when it is not one that the
// library's conversion accepts (no overlong forms, no surrogates, nothing
// above U+10FFFF).
int Utf8SequenceLength(const unsigned char* p, int64_t left) {
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (p[i] & 0x3F);
  }
  if (length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) return 0;
  if (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) return 0;
  return length;
}

std::string HexByte(unsigned byte) {
  const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(byte >> 4) & 0xF], digits[byte & 0xF]};
}

// The first byte in [begin, end) that no XML document may hold, or that the
// library cannot convert. Every piece goes through this before it reaches an
// XML reader, which need not cope with such bytes (one of them loops forever
// on a NUL).
std::optional<Flaw> Screen(const char* data, int64_t begin, int64_t end, bool utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (int64_t i = begin; i < end;) {
    const unsigned byte = bytes[i];
    if (byte == 0) {
      return Flaw{i,
                  "The document holds a NUL byte, which no XML document may hold; an import cuts "
                  "the chunk that holds it short there.",
                  DamageEffect::kProductRefuses};
    }
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      return Flaw{i,
                  "The document holds the control character U+00" + HexByte(byte) +
                      ", which no XML document may hold.",
                  DamageEffect::kProductRefuses};
    }
    if (utf8 && byte >= 0x80) {
      const int length = Utf8SequenceLength(bytes + i, end - i);
      if (length == 0) {
        return Flaw{i,
                    "The document is read as UTF-8, but the byte 0x" + HexByte(byte) +
                        " here does not begin a UTF-8 character; an import cannot convert the "
                        "chunk that holds it.",
                    DamageEffect::kImportStops};
      }
      i += length;
      continue;
    }
    ++i;
  }
  return std::nullopt;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Nesting: every start tag closed by its own end tag, in order, under one
// element. XML readers differ in what they let pass here (Wine's closes what
// is open when the text ends, and says nothing), and this much needs no
// reader, so the check does it itself, before any reader sees the piece.
// ---------------------------------------------------------------------------

struct TagFlaw {
  int64_t offset;  // in the piece
  std::string message;
};

bool IsNameStart(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' ||
         byte == ':' || byte >= 0x80;
}

bool IsTagNameEnd(char c) { return IsBlank(c) || c == '>' || c == '/'; }

// The first flaw of nesting in |piece|, which should hold exactly one element
// (with only white space, comments and processing instructions around it).
std::optional<TagFlaw> CheckNesting(std::string_view piece) {
  std::vector<std::string_view> open;
  std::string_view root;
  bool rootClosed = false;
  size_t i = 0;
  const auto skipPast = [&](std::string_view until) {
    const size_t found = piece.find(until, i);
    if (found == std::string_view::npos) return false;
    i = found + until.size();
    return true;
  };
  while (i < piece.size()) {
    const char c = piece[i];
    if (c != '<') {
      if (open.empty() && !IsBlank(c)) {
        return TagFlaw{static_cast<int64_t>(i),
                       rootClosed ? "text after the end of <" + std::string(root) + ">"
                                  : std::string("text outside any element")};
      }
      ++i;
      continue;
    }
    const std::string_view rest = piece.substr(i);
    const int64_t at = static_cast<int64_t>(i);
    if (rest.substr(0, 4) == "<!--") {
      if (!skipPast("-->")) return TagFlaw{at, "a comment that is never closed"};
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      if (open.empty()) return TagFlaw{at, "a CDATA section outside any element"};
      if (!skipPast("]]>")) return TagFlaw{at, "a CDATA section that is never closed"};
    } else if (rest.substr(0, 2) == "<?") {
      if (!skipPast("?>")) return TagFlaw{at, "a processing instruction that is never closed"};
    } else if (rest.substr(0, 2) == "<!") {
      return TagFlaw{at, "a declaration inside the document"};
    } else if (rest.substr(0, 2) == "</") {
      size_t nameEnd = 2;
      while (nameEnd < rest.size() && !IsTagNameEnd(rest[nameEnd])) ++nameEnd;
      const std::string_view name = rest.substr(2, nameEnd - 2);
      size_t close = nameEnd;
      while (close < rest.size() && IsBlank(rest[close])) ++close;
      if (close >= rest.size() || rest[close] != '>') {
        return TagFlaw{at, "the end tag </" + std::string(name) + " does not end with \">\""};
      }
      if (open.empty()) {
        return TagFlaw{at, "the end tag </" + std::string(name) + "> closes no element"};
      }
      if (open.back() != name) {
        return TagFlaw{at, "the end tag </" + std::string(name) + "> does not match <" +
                               std::string(open.back()) + ">, which is still open"};
      }
      open.pop_back();
      rootClosed = open.empty();
      i += close + 1;
    } else {
      if (rest.size() < 2 || !IsNameStart(static_cast<unsigned char>(rest[1]))) {
        return TagFlaw{at, "a \"<\" that begins no tag (text writes it as &lt;)"};
      }
      size_t nameEnd = 1;
      while (nameEnd < rest.size() && !IsTagNameEnd(rest[nameEnd])) ++nameEnd;
      const std::string_view name = rest.substr(1, nameEnd - 1);
      if (rootClosed) {
        return TagFlaw{at, "the element <" + std::string(name) + "> after the end of <" +
                               std::string(root) + ">"};
      }
      // The tag's ">", past any quoted attribute value.
      char quote = 0;
      size_t end = nameEnd;
      for (; end < rest.size(); ++end) {
        if (quote) {
          if (rest[end] == quote) quote = 0;
        } else if (rest[end] == '"' || rest[end] == '\'') {
          quote = rest[end];
        } else if (rest[end] == '>' || rest[end] == '<') {
          break;
        }
      }
      if (end >= rest.size() || rest[end] != '>') {
        return TagFlaw{at, "the start tag <" + std::string(name) + " does not end with \">\""};
      }
      if (open.empty()) root = name;
      if (rest[end - 1] == '/') {
        rootClosed = open.empty();
      } else {
        open.push_back(name);
      }
      i += end + 1;
    }
  }
  if (!open.empty()) {
    return TagFlaw{
        static_cast<int64_t>(piece.size()),
        "the text ends inside <" + std::string(open.back()) + ">, which is never closed"};
  }
  if (!rootClosed) return TagFlaw{static_cast<int64_t>(piece.size()), "no element"};
  return std::nullopt;
}

// The XML declaration at |begin|, if one stands there: [begin, end) ends
// after its "?>".
struct Declaration {
  int64_t end = 0;
  std::string encoding;  // empty when it names none
  int64_t encodingOffset = 0;
};

std::optional<Declaration> FindDeclaration(const char* data, int64_t begin, int64_t end) {
  const std::string_view text(data + begin, static_cast<size_t>(end - begin));
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsBlank(text[5])) return std::nullopt;
  const size_t close = text.find("?>");
  if (close == std::string_view::npos) return std::nullopt;
  Declaration declaration;
  declaration.end = begin + static_cast<int64_t>(close) + 2;
  const std::string_view inside = text.substr(0, close);
  const size_t name = inside.find("encoding");
  if (name == std::string_view::npos) return declaration;
  size_t at = name + 8;
  while (at < inside.size() && IsBlank(inside[at])) ++at;
  if (at >= inside.size() || inside[at] != '=') return declaration;
  ++at;
  while (at < inside.size() && IsBlank(inside[at])) ++at;
  if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\'')) return declaration;
  const size_t valueEnd = inside.find(inside[at], at + 1);
  if (valueEnd == std::string_view::npos) return declaration;
  declaration.encoding = std::string(inside.substr(at + 1, valueEnd - at - 1));
  declaration.encodingOffset = begin + static_cast<int64_t>(at) + 1;
  return declaration;
}

// The offset after the document type declaration that begins at |begin|
// ("<!DOCTYPE", its quoted identifiers and any internal subset in brackets),
// or |begin| when none begins there.
int64_t DoctypeEnd(const char* data, int64_t begin, int64_t end) {
  const std::string_view text(data + begin, static_cast<size_t>(end - begin));
  if (text.substr(0, 9) != "<!DOCTYPE") return begin;
  char quote = 0;
  int depth = 0;
  for (size_t i = 9; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      return begin + static_cast<int64_t>(i) + 1;
    }
  }
  return begin;
}

void Blank(std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
  }
}

// The header as the XML reader gets it, its XML declaration and document
// type declaration blanked out: the declaration may name an ANSI code page
// that a reader of single pieces does not know, and the document type
// declaration in the product's own form has no system identifier, which XML
// requires. Blanks keep every other byte where it was.
std::string ReadableHeader(const char* data, int64_t begin, int64_t end) {
  std::string header(data + begin, static_cast<size_t>(end - begin));
  int64_t at = begin;
  if (const std::optional<Declaration> declaration = FindDeclaration(data, begin, end)) {
    Blank(header, 0, static_cast<size_t>(declaration->end - begin));
    at = declaration->end;
  }
  for (;;) {
    while (at < end && IsBlank(data[at])) ++at;
    const int64_t doctypeEnd = DoctypeEnd(data, at, end);
    if (doctypeEnd != at) {
      Blank(header, static_cast<size_t>(at - begin), static_cast<size_t>(doctypeEnd - begin));
      return header;
    }
    // A comment or processing instruction may stand before it.
    const std::string_view rest(data + at, static_cast<size_t>(end - at));
    size_t skip = std::string_view::npos;
    if (rest.substr(0, 4) == "<!--") {
      skip = rest.find("-->");
      if (skip != std::string_view::npos) skip += 3;
    } else if (rest.substr(0, 2) == "<?") {
      skip = rest.find("?>");
      if (skip != std::string_view::npos) skip += 2;
    }
    if (skip == std::string_view::npos) return header;
    at += static_cast<int64_t>(skip);
  }
}

// The byte in |piece| at which an XML reader's (line, column) stands. A
// column past the end of its line gives the line's end.
int64_t OffsetAt(const char* piece, int64_t size, bool utf8, const XmlFault& fault) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece);
  int64_t line = 1;
  int64_t column = 1;
  for (int64_t i = 0; i < size;) {
    if (line > fault.line || (line == fault.line && column >= fault.column)) return i;
    const unsigned byte = bytes[i];
    if (byte == '\r' || byte == '\n') {
      if (line == fault.line) return i;
      i += byte == '\r' && i + 1 < size && bytes[i + 1] == '\n' ? 2 : 1;
      ++line;
      column = 1;
      continue;
    }
    int length = 1;
    if (utf8 && byte >= 0x80) {
      length = Utf8SequenceLength(bytes + i, size - i);
      if (length == 0) length = 1;
    }
    i += length;
    // Beyond the basic plane a character takes two UTF-16 code units.
    column += length == 4 ? 2 : 1;
  }
  return size;
}

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Where(const TextPosition& at) {
  return "byte " + std::to_string(at.offset) + " (line " + std::to_string(at.line) + ", column " +
         std::to_string(at.column) + ")";
}

std::string DescribeEncoding(const zb::RequestEncodingChoice& choice) {
  const std::string name = choice.name.empty() ? "ANSI code page" : std::string(choice.name);
  switch (choice.reason) {
    case zb::RequestEncodingReason::kByteOrderMark:
      return name + " (byte order mark)";
    case zb::RequestEncodingReason::kDeclared:
      return name + " (declared in the XML declaration)";
    case zb::RequestEncodingReason::kUtf8Fallback:
      return name + " (declared UTF-8, but byte " + std::to_string(*choice.firstInvalidByte) +
             " is not UTF-8)";
    case zb::RequestEncodingReason::kAnsiDefault:
      break;
  }
  if (choice.unknownLabel) return name + " (unknown encoding \"" + choice.label + "\" declared)";
  return name + " (no byte order mark or usable declaration)";
}

bool LooksLikeUtf16(const char* data, int64_t size) {
  if (size < 2) return false;
  const auto first = static_cast<unsigned char>(data[0]);
  const auto second = static_cast<unsigned char>(data[1]);
  return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) ||
         (first == '<' && second == 0) || (first == 0 && second == '<');
}

// ---------------------------------------------------------------------------
// The check itself: one pass, the chunker's, with the pieces checked as
// their chunks are made. The first damage found ends it: the header's own
// bytes, then each request element in order (a chunker failure after
// elements that are damaged themselves names the first of those), then the
// header and the document's end read together as one document.
// ---------------------------------------------------------------------------

class DocumentCheck {
 public:
  // |utf16Encoding|, when given, names the UTF-16 file whose UTF-8 |data|
  // is; it is read as UTF-8 then, as an import reads such a file.
  DocumentCheck(const char* data, int64_t size, XmlReaderPass* xml, CheckReport& report,
                const std::string* utf16Encoding = nullptr)
      : data_(data), size_(size), xml_(xml), report_(report), utf16Encoding_(utf16Encoding) {}

  void Run();

 private:
  // Records the damage at |offset|, in the element |element| when it has one.
  void Fail(int64_t offset, std::string message, DamageEffect effect,
            const WalkedElement* element = nullptr, int32_t elementIndex = 0);
  // Screens and reads one request element with the text before it.
  bool CheckElement(int64_t textStart, const WalkedElement& element, int32_t index);
  // Screens and reads the header and the end of the document together.
  void CheckHeaderAndEnd(int64_t headerEnd, int64_t endStart);

  const char* data_;
  int64_t size_;
  XmlReaderPass* xml_;
  CheckReport& report_;
  const std::string* utf16Encoding_;
  bool utf8_ = false;
};

void DocumentCheck::Fail(int64_t offset, std::string message, DamageEffect effect,
                         const WalkedElement* element, int32_t elementIndex) {
  CheckFailure failure;
  failure.message = std::move(message);
  failure.at = PositionOf(data_, offset, utf8_);
  failure.effect = effect;
  failure.elementIndex = elementIndex;
  if (element) {
    failure.elementName = element->name;
    failure.elementStart = PositionOf(data_, element->start, utf8_);
  }
  report_.failure = failure;
}

bool DocumentCheck::CheckElement(int64_t textStart, const WalkedElement& element, int32_t index) {
  if (const std::optional<Flaw> flaw = Screen(data_, textStart, element.next, utf8_)) {
    Fail(flaw->offset, flaw->message, flaw->effect, &element, index);
    return false;
  }
  const char* piece = data_ + element.start;
  const int64_t pieceSize = element.next - element.start;
  const std::string_view text(piece, static_cast<size_t>(pieceSize));
  std::optional<int64_t> at;
  std::string detail;
  if (const std::optional<TagFlaw> flaw = CheckNesting(text)) {
    at = flaw->offset;
    detail = flaw->message;
  } else if (xml_) {
    if (const std::optional<XmlFault> fault = xml_->Read(piece, text.size(), utf8_)) {
      at = OffsetAt(piece, pieceSize, utf8_, *fault);
      detail = fault->message;
    }
  }
  if (!at) return true;
  Fail(element.start + *at, "The request element is not well-formed XML: " + detail,
       DamageEffect::kProductRefuses, &element, index);
  return false;
}

void DocumentCheck::CheckHeaderAndEnd(int64_t headerEnd, int64_t endStart) {
  const int64_t headerStart = report_.byteOrderMarkLength;
  if (const std::optional<Flaw> flaw = Screen(data_, endStart, size_, utf8_)) {
    Fail(flaw->offset, flaw->message, DamageEffect::kImportCompletes);
    return;
  }
  const std::string piece = ReadableHeader(data_, headerStart, headerEnd) +
                            std::string(data_ + endStart, static_cast<size_t>(size_ - endStart));
  std::optional<int64_t> at;
  std::string detail;
  if (const std::optional<TagFlaw> flaw = CheckNesting(piece)) {
    at = flaw->offset;
    detail = flaw->message;
  } else if (xml_) {
    if (const std::optional<XmlFault> fault = xml_->Read(piece.data(), piece.size(), utf8_)) {
      at = OffsetAt(piece.data(), static_cast<int64_t>(piece.size()), utf8_, *fault);
      detail = fault->message;
    }
  }
  if (!at) return;
  const int64_t headerLength = headerEnd - headerStart;
  if (*at < headerLength) {
    // Every chunk repeats the header, so the product refuses the first.
    report_.elements.clear();
    report_.elementCount = 0;
    report_.chunkCount = 0;
    report_.largestChunkBytes = 0;
    Fail(headerStart + *at, "The header is not well-formed XML: " + detail,
         DamageEffect::kProductRefuses);
  } else {
    Fail(endStart + (*at - headerLength),
         "The end of the document is not well-formed XML: " + detail +
             " (an import reads nothing after the first \"</\" where a request element would "
             "begin)",
         DamageEffect::kImportCompletes);
  }
}

void DocumentCheck::Run() {
  const auto size32 = static_cast<int32_t>(size_);
  zb::RequestEncodingChoice encoding = zb::ChooseRequestEncoding(data_, size32);
  if (utf16Encoding_) {
    encoding = zb::RequestEncodingChoice{};
    encoding.codePage = zb::kUtf8CodePage;
  } else if (encoding.form == zb::RequestEncodingForm::kCodePage &&
             encoding.codePage == zb::kUtf8CodePage) {
    // An import reads a file that only declares UTF-8 but is not in the ANSI
    // code page; its first pass learns that, and so does this one. Damage is
    // the walk's to name, below.
    zb::XmlBufferChunkerInput first(data_, size32);
    first.Skip(encoding.markLength);
    try {
      zb::ScanRequestDocument(first, &encoding);
    } catch (const zb::NarrowFailure&) {
    }
  }
  utf8_ =
      encoding.form == zb::RequestEncodingForm::kCodePage && encoding.codePage == zb::kUtf8CodePage;
  report_.encoding = utf16Encoding_ ? *utf16Encoding_ : DescribeEncoding(encoding);
  report_.byteOrderMarkLength = encoding.markLength;
  report_.wellFormednessChecked = xml_ != nullptr;

  zb::XmlBufferChunkerInput input(data_, size32);
  input.Skip(encoding.markLength);
  zb::XmlChunker chunker(input);
  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure& thrown) {
    Fail(input.Position(), thrown.text, DamageEffect::kImportStops);
    return;
  }
  report_.header = chunker.header();
  const int64_t headerEnd = input.Position();
  if (const std::optional<Flaw> flaw = Screen(data_, encoding.markLength, headerEnd, utf8_)) {
    Fail(flaw->offset, flaw->message, flaw->effect);
    return;
  }
  if (encoding.markLength > 0) {
    const std::optional<Declaration> declaration =
        FindDeclaration(data_, encoding.markLength, headerEnd);
    if (declaration && !declaration->encoding.empty() &&
        !EqualsIgnoringAsciiCase(declaration->encoding, "UTF-8")) {
      Fail(declaration->encodingOffset,
           "The document begins with a UTF-8 byte order mark, but its XML declaration says "
           "encoding=\"" +
               declaration->encoding + "\"; an import reads it as UTF-8.",
           DamageEffect::kProductRefuses);
      return;
    }
  }

  int64_t afterLastChunk = headerEnd;
  int32_t elementIndex = 0;
  // Where the request block ended: the "<" of the first "</" met where an
  // element would begin. The chunker reads on past it when asked for one more
  // chunk after a last one of fewer than 100 elements, so the check notes it
  // from its own walk.
  std::optional<int64_t> blockEnd;
  const auto noteEnd = [&](const WalkedElement& stop) {
    if (stop.kind == WalkedElement::Kind::EndOfBlock && !blockEnd) blockEnd = stop.start;
  };
  try {
    while (std::optional<zb::RequestChunk> chunk = chunker.GetNextChunk()) {
      const int64_t chunkEnd = input.Position();
      std::vector<ElementTally> tallies;
      int64_t elements = 0;
      for (int64_t pos = afterLastChunk;;) {
        const WalkedElement element = WalkElement(data_, pos, chunkEnd);
        if (element.kind != WalkedElement::Kind::Element) {
          noteEnd(element);
          break;
        }
        if (!CheckElement(pos, element, ++elementIndex)) return;
        Tally(tallies, element.name);
        ++elements;
        pos = element.next;
      }
      for (const ElementTally& tally : tallies) Tally(report_.elements, tally.name, tally.count);
      report_.elementCount += elements;
      ++report_.chunkCount;
      if (static_cast<int64_t>(chunk->size()) > report_.largestChunkBytes) {
        report_.largestChunkBytes = static_cast<int64_t>(chunk->size());
      }
      afterLastChunk = chunkEnd;
    }
  } catch (const zb::NarrowFailure& thrown) {
    const int64_t stoppedAt = thrown.byteOffset.value_or(input.Position());
    // The count grows before every element read, so after a failure it is
    // the number of the element that could not be read.
    const int32_t failedIndex = chunker.GetCount();
    for (int64_t pos = afterLastChunk;;) {
      const WalkedElement element = WalkElement(data_, pos, size_);
      if (element.kind == WalkedElement::Kind::Element && element.next <= stoppedAt) {
        if (!CheckElement(pos, element, ++elementIndex)) return;
        pos = element.next;
        continue;
      }
      // The element that the chunker could not read, if one had begun.
      const bool begun = (element.kind == WalkedElement::Kind::Element ||
                          element.kind == WalkedElement::Kind::Incomplete) &&
                         element.start < stoppedAt;
      Fail(stoppedAt, thrown.text, DamageEffect::kImportStops, begun ? &element : nullptr,
           failedIndex);
      return;
    }
  }
  // The attempt that found no element left. The chunker fails on data that
  // ends where an element or the block's end should begin, so the walk has
  // met the block's end.
  noteEnd(WalkElement(data_, afterLastChunk, input.Position()));
  if (!blockEnd) return;
  CheckHeaderAndEnd(headerEnd, *blockEnd);
}

}  // namespace

TextPosition PositionOf(const char* data, int64_t offset, bool utf8) {
  TextPosition at;
  at.offset = offset;
  for (int64_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if (!utf8 || (byte & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

CheckReport CheckRequestDocument(const char* data, int64_t size, XmlReaderPass* xml) {
  CheckReport report;
  report.size = size;
  if (size > std::numeric_limits<int32_t>::max()) {
    report.encoding = "not examined";
    CheckFailure failure;
    failure.message = "The document is 2 GiB or larger; an import cannot read it.";
    report.failure = failure;
    return report;
  }
  const zb::RequestEncodingChoice start =
      zb::ChooseRequestEncoding(data, static_cast<int32_t>(size));
  if (start.form == zb::RequestEncodingForm::kUtf16LittleEndian ||
      start.form == zb::RequestEncodingForm::kUtf16BigEndian) {
    // An import reads such a file as the UTF-8 of its text; so does the check.
    zb::XmlBufferChunkerInput bytes(data, static_cast<int32_t>(size));
    bytes.Skip(start.markLength);
    std::string utf8;
    try {
      zb::XmlUtf16ChunkerInput text(bytes, start.form == zb::RequestEncodingForm::kUtf16BigEndian);
      for (std::string_view span = text.ReadSpan(); !span.empty(); span = text.ReadSpan()) {
        utf8.append(span.data(), span.size());
      }
    } catch (const zb::NarrowFailure& thrown) {
      report.encoding = std::string(start.name) + " (byte order mark)";
      CheckFailure failure;
      failure.message = thrown.text;
      failure.at = PositionOf(data, thrown.byteOffset.value_or(0), false);
      report.failure = failure;
      return report;
    }
    const std::string encoding =
        std::string(start.name) + " (byte order mark); byte offsets below count in its UTF-8 form";
    DocumentCheck(utf8.data(), static_cast<int64_t>(utf8.size()), xml, report, &encoding).Run();
    return report;
  }
  DocumentCheck(data, size, xml, report).Run();
  if (report.failure && report.header.empty() && LooksLikeUtf16(data, size)) {
    report.failure->message +=
        "\nThe document looks like UTF-16 text without a byte order mark; an import reads it "
        "as bytes, so save it with a byte order mark or as UTF-8.";
  }
  return report;
}

std::string DescribeFailure(const CheckFailure& failure) {
  std::string text = Where(failure.at);
  if (failure.elementIndex > 0) {
    text += ", in request element " + std::to_string(failure.elementIndex);
    if (!failure.elementName.empty()) text += " <" + failure.elementName + ">";
  }
  return text + ": " + failure.message;
}

std::string FormatCheckReport(const CheckReport& report, const std::string& name) {
  std::ostringstream out;
  out << name << ": " << Plural(report.size, "byte", "bytes") << ", " << report.encoding << "\n";
  if (!report.header.empty()) {
    out << "header (" << Plural(static_cast<int64_t>(report.header.size()), "byte", "bytes")
        << ", repeated in every chunk):\n  ";
    for (char c : report.header) {
      if (c == '\r') continue;
      out << c;
      if (c == '\n') out << "  ";
    }
    out << "\n";
  }
  const std::string chunks = Plural(report.chunkCount, "chunk", "chunks");
  const std::string elements = Plural(report.elementCount, "request element", "request elements");
  if (!report.failure) {
    out << "request elements: " << report.elementCount << " in " << chunks;
    if (report.chunkCount > 0) out << " (largest " << report.largestChunkBytes << " bytes)";
    out << "\n";
    for (const ElementTally& tally : report.elements) {
      out << "  " << tally.name << ": " << tally.count << "\n";
    }
    out << "ok: an import submits " << chunks << " of at most 100 request elements\n";
    if (!report.wellFormednessChecked) {
      out << "(the request elements were not read by an XML reader in this build)\n";
    }
    return out.str();
  }

  const CheckFailure& failure = *report.failure;
  out << "damaged: " << failure.message << "\n";
  out << "  found at " << Where(failure.at);
  if (failure.elementIndex > 0) {
    out << " in request element " << failure.elementIndex;
  } else if (report.header.empty()) {
    out << " while reading the header";
  }
  out << "\n";
  if (failure.elementStart) {
    out << "  request element " << failure.elementIndex;
    if (!failure.elementName.empty()) out << " <" << failure.elementName << ">";
    out << " begins at " << Where(*failure.elementStart) << "\n";
  }
  out << "  zvimport import refuses the document before anything is imported\n";
  switch (failure.effect) {
    case DamageEffect::kImportStops:
      out << "  an import with --no-check submits nothing: the library reads the whole "
             "document first and stops here\n";
      break;
    case DamageEffect::kProductRefuses:
      out << "  an import with --no-check submits " << chunks << " holding " << elements
          << " before Zentavo refuses the chunk that holds the damage\n";
      break;
    case DamageEffect::kImportCompletes:
      out << "  an import with --no-check submits " << chunks << " holding " << elements
          << " and reports success\n";
      break;
  }
  for (const ElementTally& tally : report.elements) {
    out << "    " << tally.name << ": " << tally.count << "\n";
  }
  return out.str();
}

}  // namespace zvimport
