// The count behind the empty-company check, over whatever a product may
// answer: every non-overlapping "<AccountRet>" from left to right, and
// nothing else, however the text around it is made; and the same for any
// other tag.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_require.h"
#include "text/tag_pattern.h"
#include "text_oracle.h"

namespace {

// The start tag that the empty-company check counts.
constexpr wchar_t kAccountTag[] = L"AccountRet";

// The product's UTF-16 units, one in each wchar_t, as the matcher reads them.
std::wstring Wide(const zb_fuzz::Utf16& units) { return std::wstring(units.begin(), units.end()); }

int CountByFind(const std::wstring& tag, const std::wstring& text) {
  const std::wstring startTag = L"<" + tag + L">";
  int count = 0;
  for (size_t at = text.find(startTag); at != std::wstring::npos;
       at = text.find(startTag, at + startTag.size())) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // The first byte chooses the tag: the one the check counts, or one of up
  // to 15 units taken from the text that follows.
  std::wstring tag = kAccountTag;
  size_t skip = 0;
  if (size > 0) {
    skip = 1;
    const size_t length = data[0] % 16;
    if (length > 0) {
      const zb_fuzz::Utf16 rest = zb_fuzz::HostTextFromBytes(data + 1, size - 1);
      tag = Wide(rest.substr(0, length));
    }
  }
  const std::wstring responses = Wide(zb_fuzz::HostTextFromBytes(data + skip, size - skip));

  const int counted = zb::CountTags(tag.c_str(), responses.c_str());
  ZB_FUZZ_REQUIRE(counted == CountByFind(tag, responses));
  ZB_FUZZ_REQUIRE(zb::CountTags(nullptr, responses.c_str()) == 0);
  ZB_FUZZ_REQUIRE(zb::CountTags(tag.c_str(), nullptr) == 0);

  // Whatever the product appends to its answers, the count never falls.
  const std::wstring longer = responses + L"<" + tag + L">";
  ZB_FUZZ_REQUIRE(zb::CountTags(tag.c_str(), longer.c_str()) == counted + 1);
  return 0;
}
