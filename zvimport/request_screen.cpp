#include "request_screen.h"

#include <vector>

#include "segmentation/xml_lexing.h"

namespace zvimport {

namespace {

std::string HexByte(unsigned byte) {
  const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(byte >> 4) & 0xF], digits[byte & 0xF]};
}

bool IsNameStart(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' ||
         byte == ':' || byte >= 0x80;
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

}  // namespace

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

std::optional<PieceDamage> CheckNesting(std::string_view piece) {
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
      if (open.empty() && !zb::IsXmlBlank(c)) {
        return PieceDamage{static_cast<int64_t>(i),
                           rootClosed ? "text after the end of <" + std::string(root) + ">"
                                      : std::string("text outside any element")};
      }
      ++i;
      continue;
    }
    const std::string_view rest = piece.substr(i);
    const int64_t at = static_cast<int64_t>(i);
    if (rest.substr(0, 4) == "<!--") {
      if (!skipPast("-->")) return PieceDamage{at, "a comment that is never closed"};
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      if (open.empty()) return PieceDamage{at, "a CDATA section outside any element"};
      if (!skipPast("]]>")) return PieceDamage{at, "a CDATA section that is never closed"};
    } else if (rest.substr(0, 2) == "<?") {
      if (!skipPast("?>")) return PieceDamage{at, "a processing instruction that is never closed"};
    } else if (rest.substr(0, 2) == "<!") {
      return PieceDamage{at, "a declaration inside the document"};
    } else if (rest.substr(0, 2) == "</") {
      size_t nameEnd = 2;
      while (nameEnd < rest.size() && !zb::EndsTagName(rest[nameEnd])) ++nameEnd;
      const std::string_view name = rest.substr(2, nameEnd - 2);
      size_t close = nameEnd;
      while (close < rest.size() && zb::IsXmlBlank(rest[close])) ++close;
      if (close >= rest.size() || rest[close] != '>') {
        return PieceDamage{at, "the end tag </" + std::string(name) + " does not end with \">\""};
      }
      if (open.empty()) {
        return PieceDamage{at, "the end tag </" + std::string(name) + "> closes no element"};
      }
      if (open.back() != name) {
        return PieceDamage{at, "the end tag </" + std::string(name) + "> does not match <" +
                                   std::string(open.back()) + ">, which is still open"};
      }
      open.pop_back();
      rootClosed = open.empty();
      i += close + 1;
    } else {
      if (rest.size() < 2 || !IsNameStart(static_cast<unsigned char>(rest[1]))) {
        return PieceDamage{at, "a \"<\" that begins no tag (text writes it as &lt;)"};
      }
      size_t nameEnd = 1;
      while (nameEnd < rest.size() && !zb::EndsTagName(rest[nameEnd])) ++nameEnd;
      const std::string_view name = rest.substr(1, nameEnd - 1);
      if (rootClosed) {
        return PieceDamage{at, "the element <" + std::string(name) + "> after the end of <" +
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
        return PieceDamage{at, "the start tag <" + std::string(name) + " does not end with \">\""};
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
    return PieceDamage{
        static_cast<int64_t>(piece.size()),
        "the text ends inside <" + std::string(open.back()) + ">, which is never closed"};
  }
  if (!rootClosed) return PieceDamage{static_cast<int64_t>(piece.size()), "no element"};
  return std::nullopt;
}

std::optional<Declaration> FindDeclaration(const char* data, int64_t begin, int64_t end) {
  const std::string_view text(data + begin, static_cast<size_t>(end - begin));
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !zb::IsXmlBlank(text[5]))
    return std::nullopt;
  const size_t close = text.find("?>");
  if (close == std::string_view::npos) return std::nullopt;
  Declaration declaration;
  declaration.end = begin + static_cast<int64_t>(close) + 2;
  const std::string_view inside = text.substr(0, close);
  const size_t name = inside.find("encoding");
  if (name == std::string_view::npos) return declaration;
  size_t at = name + 8;
  while (at < inside.size() && zb::IsXmlBlank(inside[at])) ++at;
  if (at >= inside.size() || inside[at] != '=') return declaration;
  ++at;
  while (at < inside.size() && zb::IsXmlBlank(inside[at])) ++at;
  if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\'')) return declaration;
  const size_t valueEnd = inside.find(inside[at], at + 1);
  if (valueEnd == std::string_view::npos) return declaration;
  declaration.encoding = std::string(inside.substr(at + 1, valueEnd - at - 1));
  declaration.encodingOffset = begin + static_cast<int64_t>(at) + 1;
  return declaration;
}

std::string ReadableHeader(const char* data, int64_t begin, int64_t end) {
  std::string header(data + begin, static_cast<size_t>(end - begin));
  int64_t at = begin;
  if (const std::optional<Declaration> declaration = FindDeclaration(data, begin, end)) {
    Blank(header, 0, static_cast<size_t>(declaration->end - begin));
    at = declaration->end;
  }
  for (;;) {
    while (at < end && zb::IsXmlBlank(data[at])) ++at;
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

}  // namespace zvimport
