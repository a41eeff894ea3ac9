/*
 * Finds the quoted attributes of a start tag, one per call, with the caller keeping the position
 * between calls. Names and values are views into the caller's text and last only as long as it
 * does.
 */
#include "segmentation/xml_lexing.h"

namespace zb {

template <typename Char>
bool ReadNextAttribute(std::basic_string_view<Char> text, size_t& at,
                       XmlAttribute<Char>& attribute) {
  const size_t end = text.size();
  while (at < end) {
    while (at < end && IsXmlBlank(text[at])) ++at;
    if (at >= end) return false;
    if (text[at] == Char('>')) {
      ++at;
      return false;
    }
    if (text[at] == Char('/')) {
      ++at;
      continue;
    }
    const size_t nameBegin = at;
    while (at < end && !EndsTagName(text[at])) ++at;
    const std::basic_string_view<Char> name = text.substr(nameBegin, at - nameBegin);
    while (at < end && IsXmlBlank(text[at])) ++at;
    if (at >= end || text[at] != Char('=')) {
      if (name.empty() && at < end) ++at;  // a stray "=": step over it
      continue;
    }
    ++at;
    while (at < end && IsXmlBlank(text[at])) ++at;
    if (at >= end) return false;
    const Char quote = text[at];
    // The unquoted value is then read as a name without a value: a=b c="1" gives only c.
    if (quote != Char('"') && quote != Char('\'')) continue;
    const size_t valueBegin = ++at;
    while (at < end && text[at] != quote) ++at;
    if (at >= end) return false;
    // Set only once the closing quote is found, so a false return leaves |attribute| as it was.
    attribute.name = name;
    attribute.value = text.substr(valueBegin, at - valueBegin);
    ++at;
    return true;
  }
  return false;
}

template bool ReadNextAttribute(std::string_view, size_t&, XmlAttribute<char>&);
template bool ReadNextAttribute(std::wstring_view, size_t&, XmlAttribute<wchar_t>&);

}  // namespace zb
