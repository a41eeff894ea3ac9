/*
 * Walks the response tag by tag and hands the callback one element at a time, filled with views
 * and no copies. The walker finds the tag and its name, then ReadStartTag moves the shared
 * position through the attributes to just behind the closing ">". Whether the severity is an Error
 * is not decided here.
 */
#include "product/response_elements.h"

#include "product/desktop_sdk.h"
#include "segmentation/xml_lexing.h"

namespace zb {
namespace {

// |at| behind |terminator|, or the end of |text|.
size_t After(std::wstring_view text, size_t at, std::wstring_view terminator) {
  const size_t found = text.find(terminator, at);
  return found == std::wstring_view::npos ? text.size() : found + terminator.size();
}

// Reads the start tag whose name ends at |at| into |element|; false when the
// text ends inside it. A quoted value may hold ">".
bool ReadStartTag(std::wstring_view text, size_t& at, ResponseElement& element, bool& hasSeverity) {
  const size_t end = text.size();
  while (at < end) {
    while (at < end && IsXmlBlank(text[at])) ++at;
    if (at >= end) return false;
    if (text[at] == L'>') {
      ++at;
      return true;
    }
    // Stepping over the slash lets a self-closing tag reach its ">" like any other.
    if (text[at] == L'/' || text[at] == L'=') {
      ++at;
      continue;
    }
    const size_t nameBegin = at;
    while (at < end && !EndsTagName(text[at])) ++at;
    const std::wstring_view name = text.substr(nameBegin, at - nameBegin);
    while (at < end && IsXmlBlank(text[at])) ++at;
    // A name without "=" is dropped, and the loop resumes at the character that followed it.
    if (at >= end || text[at] != L'=') continue;
    ++at;
    while (at < end && IsXmlBlank(text[at])) ++at;
    if (at >= end) return false;
    const wchar_t quote = text[at];
    // An unquoted value is not accepted; its text is then read as if it were the next attribute
    // name.
    if (quote != L'"' && quote != L'\'') continue;
    const size_t valueBegin = ++at;
    while (at < end && text[at] != quote) ++at;
    // The closing quote never came, so the rest of the text was swallowed and the tag counts as
    // cut off.
    if (at >= end) return false;
    const std::wstring_view value = text.substr(valueBegin, at - valueBegin);
    ++at;
    if (name == L"requestID") element.requestId = value;
    if (name == kStatusCodeAttribute) element.statusCode = value;
    // Presence alone is noted, even for an empty value; the callback can judge the value from
    // startTag.
    if (name == kStatusSeverityAttribute) hasSeverity = true;
  }
  return false;
}

}  // namespace

void ForEachResponseElement(std::wstring_view response,
                            const std::function<void(const ResponseElement&)>& each) {
  size_t at = 0;
  while (at < response.size()) {
    const size_t open = response.find(L'<', at);
    if (open == std::wstring_view::npos) return;
    at = open + 1;
    // The position is at most the text's size here, so substr cannot throw; after a final "<" the
    // rest is empty.
    const std::wstring_view rest = response.substr(at);
    if (rest.substr(0, 3) == L"!--") {
      at = After(response, at, L"-->");
      continue;
    }
    if (rest.substr(0, 8) == L"![CDATA[") {
      at = After(response, at, L"]]>");
      continue;
    }
    if (!rest.empty() && (rest[0] == L'/' || rest[0] == L'?' || rest[0] == L'!')) {
      at = After(response, at, L">");
      continue;
    }
    ResponseElement element;
    const size_t nameBegin = at;
    while (at < response.size() && !EndsTagName(response[at])) ++at;
    element.name = response.substr(nameBegin, at - nameBegin);
    bool hasSeverity = false;
    // False means the text ran out inside the tag, so no further element can follow.
    if (!ReadStartTag(response, at, element, hasSeverity)) return;
    // The position is now behind ">": a tag opened at 10 that leaves it at 19 gives a view of nine
    // characters.
    element.startTag = response.substr(open, at - open);
    // The element lasts only for this call, while its views stay valid as long as the response
    // text does.
    if (hasSeverity) each(element);
  }
}

}  // namespace zb
