/*
 * Reads request headers and responses by scanning the text directly, without building a document
 * tree. Both public functions move one position forward through ReadNextAttribute, which takes a
 * tag's attributes one by one until it reports no more. The response scan keeps severity and
 * message as views and copies them only to resolve references: the severity to be judged, the
 * message once that severity says Error.
 */
#include "product/request_status.h"

#include <cwchar>

#include "segmentation/xml_lexing.h"

namespace zb {
namespace {

// Skips |at| past |terminator|, or to the end of |text|.
template <typename Char>
void SkipPast(std::basic_string_view<Char> text, size_t& at,
              std::basic_string_view<Char> terminator) {
  const size_t found = text.find(terminator, at);
  at = found == std::basic_string_view<Char>::npos ? text.size() : found + terminator.size();
}

// Appends one UTF-16 unit, or a surrogate pair from 0x10000 upwards. The caller keeps the value at
// or below 0x10FFFF, or the high half would leave its range.
void AppendCodePoint(std::wstring& out, unsigned long codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<wchar_t>(codePoint);
  } else {
    // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits
    // 0x200 give 0xDE00.
    codePoint -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
    out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
  }
}

// An attribute value with its predefined entities and character references
// resolved; anything it cannot resolve stays as it stood.
std::wstring ResolveReferences(std::wstring_view value) {
  static constexpr struct {
    std::wstring_view name;
    wchar_t character;
  } kEntities[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}};
  std::wstring out;
  out.reserve(value.size());
  size_t at = 0;
  while (at < value.size()) {
    const size_t semicolon = value[at] == L'&' ? value.find(L';', at) : std::wstring_view::npos;
    if (semicolon == std::wstring_view::npos) {
      out += value[at++];
      continue;
    }
    const std::wstring_view reference = value.substr(at + 1, semicolon - at - 1);
    bool resolved = false;
    if (reference.size() > 1 && reference[0] == L'#') {
      const bool hex = reference[1] == L'x';
      const std::wstring digits(reference.substr(hex ? 2 : 1));
      wchar_t* stop = nullptr;
      const unsigned long codePoint = std::wcstoul(digits.c_str(), &stop, hex ? 16 : 10);
      // The whole text must have been consumed as digits. A number too large for wcstoul comes
      // back as ULONG_MAX and fails the upper bound, so it stays as written.
      if (!digits.empty() && *stop == L'\0' && codePoint > 0 && codePoint <= 0x10FFFF) {
        AppendCodePoint(out, codePoint);
        resolved = true;
      }
    } else {
      for (const auto& entity : kEntities) {
        if (reference == entity.name) {
          out += entity.character;
          resolved = true;
          break;
        }
      }
    }
    if (resolved) {
      at = semicolon + 1;
    } else {
      // Only the ampersand is copied, not the text up to the semicolon, because a real reference
      // may begin in between: "&x&lt;" becomes "&x<".
      out += value[at++];
    }
  }
  return out;
}

// Exporters spell the severity as they please ("ERROR", " Error ",
// "&#69;rror"); a refusal is a refusal however it is written.
bool SaysError(std::wstring_view severity) {
  // References are resolved before trimming, so that a blank written as "&#32;" is trimmed too.
  const std::wstring resolved = ResolveReferences(severity);
  return EqualsIgnoringAsciiCase(TrimXmlBlanks(std::wstring_view(resolved)),
                                 std::wstring_view(kStatusSeverityError));
}

}  // namespace

bool AsksToStopOnError(std::string_view header) {
  static constexpr std::string_view kBlockTag = "<ZVXMLMsgsRq";
  const size_t tag = header.find(kBlockTag);
  if (tag == std::string_view::npos) return false;
  size_t at = tag + kBlockTag.size();
  // The header may end at a ">" inside an attribute value; what it holds of
  // the start tag is all there is to read.
  bool stops = false;
  XmlAttribute<char> attribute;
  while (ReadNextAttribute(header, at, attribute)) {
    // Assigned rather than accumulated: if onError is repeated, the last one read decides.
    if (attribute.name == "onError") stops = attribute.value == "stopOnError";
  }
  return stops;
}

std::optional<std::wstring> FindErrorStatus(std::wstring_view response) {
  size_t at = 0;
  while (at < response.size()) {
    const size_t open = response.find(L'<', at);
    if (open == std::wstring_view::npos) break;
    at = open + 1;
    if (at >= response.size()) break;
    // Comments and CDATA sections are tested before the general "!" case below, since their
    // content may hold ">" or whole tags that must not be read as elements. Near the end of the
    // text, compare takes just the characters left, so a short tail simply does not match.
    if (response.compare(at, 3, L"!--") == 0) {
      SkipPast(response, at, std::wstring_view(L"-->"));
      continue;
    }
    if (response.compare(at, 8, L"![CDATA[") == 0) {
      SkipPast(response, at, std::wstring_view(L"]]>"));
      continue;
    }
    if (response[at] == L'/' || response[at] == L'?' || response[at] == L'!') {
      SkipPast(response, at, std::wstring_view(L">"));
      continue;
    }
    while (at < response.size() && !EndsTagName(response[at])) ++at;
    // Declared afresh for each tag, so one element's severity is never paired with another's
    // message.
    std::optional<std::wstring_view> severity;
    std::wstring_view message;
    XmlAttribute<wchar_t> attribute;
    while (ReadNextAttribute(response, at, attribute)) {
      if (attribute.name == kStatusSeverityAttribute) severity = attribute.value;
      if (attribute.name == kStatusMessageAttribute) message = attribute.value;
    }
    // An Error without a statusMessage yields an empty string, which callers must keep apart from
    // nullopt, the result when no Error was found.
    if (severity && SaysError(*severity)) return ResolveReferences(message);
  }
  return std::nullopt;
}

}  // namespace zb
