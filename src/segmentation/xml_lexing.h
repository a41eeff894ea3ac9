#pragma once

// What the library and its tools know of a request document's characters:
// which bytes are blanks, where a name ends, how letters compare, and how a
// start tag's attributes are read. Every reader of the document or of the
// product's responses asks here, so that none of them draws a line
// somewhere else. The characters classed here are ASCII; a byte above 0x7F
// is a part of a character in the document's own encoding and is never one
// of them.

#include <cstddef>
#include <string_view>

namespace zb {

// XML's white space: space, tab, carriage return and line feed.
template <typename Char>
constexpr bool IsXmlBlank(Char c) {
  return c == Char(' ') || c == Char('\t') || c == Char('\r') || c == Char('\n');
}

// Where the chunker ends a request element's name: at white space as the C
// library's isspace classes it in the C locale (XML's blanks, vertical tab
// and form feed), or at ">". Requests have always been cut at these bytes, so
// a name is what it always was; "/" is no end, which is why a self-closing
// element is never closed.
constexpr bool EndsChunkedName(char byte) {
  return byte == '>' || byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Where a tag's or an attribute's name ends when a start tag is read for its
// meaning: at a blank, "=", "/" or ">".
template <typename Char>
constexpr bool EndsTagName(Char c) {
  return IsXmlBlank(c) || c == Char('=') || c == Char('/') || c == Char('>');
}

// ASCII letters in lower case; every other character as it is.
template <typename Char>
constexpr Char FoldAsciiCase(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

// |text| without the XML blanks at either end.
template <typename Char>
std::basic_string_view<Char> TrimXmlBlanks(std::basic_string_view<Char> text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsXmlBlank(text[begin])) ++begin;
  while (end > begin && IsXmlBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One attribute of a start tag, as the tag's text holds it.
template <typename Char>
struct XmlAttribute {
  std::basic_string_view<Char> name;
  std::basic_string_view<Char> value;  // raw: references not resolved
};

// Reads the next attribute of a start tag in |text|, from |at|, which stands
// behind the tag's name or a previous attribute. True with the attribute in
// |attribute| and |at| behind its closing quote; false at the tag's ">"
// (|at| then behind it) or where |text| ends inside the tag. Blanks may
// stand around "=", either quote encloses a value, and a quoted value may
// hold ">". What is no attribute (a "/", a stray "=", a name without a
// value) is stepped over.
template <typename Char>
bool ReadNextAttribute(std::basic_string_view<Char> text, size_t& at,
                       XmlAttribute<Char>& attribute);

extern template bool ReadNextAttribute(std::string_view, size_t&, XmlAttribute<char>&);
extern template bool ReadNextAttribute(std::wstring_view, size_t&, XmlAttribute<wchar_t>&);

}  // namespace zb
