#include "segmentation/request_encoding.h"

#include <string_view>

#include "segmentation/xml_lexing.h"

namespace zb {

namespace {

// Walks the pseudo-attributes of an XML declaration at the start of |text|
// and answers whether its encoding is UTF-8. Anything malformed answers no.
bool DeclaresUtf8(std::string_view text) {
  constexpr std::string_view kOpen = "<?xml";
  if (text.substr(0, kOpen.size()) != kOpen) return false;
  size_t at = kOpen.size();
  if (at >= text.size() || !IsXmlBlank(text[at])) return false;

  while (true) {
    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    if (at >= text.size() || text[at] == '?') return false;

    const size_t nameStart = at;
    while (at < text.size() && !IsXmlBlank(text[at]) && text[at] != '=' && text[at] != '?') ++at;
    const std::string_view name = text.substr(nameStart, at - nameStart);

    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return false;
    ++at;
    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;

    const char quote = text[at++];
    const size_t valueEnd = text.find(quote, at);
    if (valueEnd == std::string_view::npos) return false;
    const std::string_view value = text.substr(at, valueEnd - at);
    at = valueEnd + 1;

    if (name == "encoding") return EqualsIgnoringAsciiCase(value, std::string_view("UTF-8"));
  }
}

}  // namespace

RequestEncodingInfo DetectRequestEncoding(const char* data, int32_t size) {
  if (data == nullptr || size <= 0) return {RequestEncoding::Ansi, 0};
  const std::string_view text(data, static_cast<size_t>(size));
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return {RequestEncoding::Utf8, 3};
  if (DeclaresUtf8(text)) return {RequestEncoding::Utf8, 0};
  return {RequestEncoding::Ansi, 0};
}

}  // namespace zb
