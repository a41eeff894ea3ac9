// The count behind the empty-company check, over whatever a product may
// answer: every non-overlapping "<AccountRet>" from left to right, and
// nothing else, however the text around it is made; and the same for any
// other tag.

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/tag_pattern.h"
#include "text_oracle.h"

namespace {

// The start tag that the empty-company check counts.
constexpr wchar_t kAccountTag[] = L"AccountRet";

int CountByFind(const zb_fuzz::Utf16& tag, const zb_fuzz::Utf16& text) {
  const zb_fuzz::Utf16 startTag = L"<" + tag + L">";
  int count = 0;
  for (size_t at = text.find(startTag); at != zb_fuzz::Utf16::npos;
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
  zb_fuzz::Utf16 tag = kAccountTag;
  size_t skip = 0;
  if (size > 0) {
    skip = 1;
    const size_t length = data[0] % 16;
    if (length > 0) {
      const zb_fuzz::Utf16 rest = zb_fuzz::HostTextFromBytes(data + 1, size - 1);
      tag = rest.substr(0, length);
    }
  }
  const zb_fuzz::Utf16 responses = zb_fuzz::HostTextFromBytes(data + skip, size - skip);

  const int counted = zb::CountTags(tag.c_str(), responses.c_str());
  REQUIRE(counted == CountByFind(tag, responses));
  REQUIRE(zb::CountTags(nullptr, responses.c_str()) == 0);
  REQUIRE(zb::CountTags(tag.c_str(), nullptr) == 0);

  // Whatever the product appends to its answers, the count never falls.
  const zb_fuzz::Utf16 longer = responses + L"<" + tag + L">";
  REQUIRE(zb::CountTags(tag.c_str(), longer.c_str()) == counted + 1);
  return 0;
}
