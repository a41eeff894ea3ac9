#include "text/tag_pattern.h"

#include <cwchar>

namespace zb {

bool pmre_char::match(const wchar_t*& cursor, std::wstring* /*capture*/) {
  if (*cursor != ch) return false;
  ++cursor;
  return true;
}

bool pmre_string::match(const wchar_t*& cursor, std::wstring* capture) {
  // wcsncmp stops at a NUL in either text, so a literal longer than the rest
  // of the text fails without reading past its end.
  if (length < 0) return false;
  if (std::wcsncmp(cursor, literal, static_cast<size_t>(length)) != 0) return false;
  if (capture != nullptr) capture->append(literal);
  cursor += length;
  return true;
}

bool pmre_expr::match(const wchar_t*& cursor, std::wstring* capture) {
  if (*cursor == 0) return false;
  for (const wchar_t* start = cursor; *start != 0; ++start) {
    const wchar_t* p = start;
    bool matched = true;
    for (pmre_op* const* op = ops; *op != nullptr; ++op) {
      if (!(*op)->match(p, capture)) {
        matched = false;
        break;
      }
    }
    if (matched) {
      cursor = p;
      return true;
    }
  }
  return false;
}

int CountTags(const wchar_t* tag, const wchar_t* text) {
  if (tag == nullptr || text == nullptr) return 0;
  pmre_char open(L'<');
  pmre_string name(tag, static_cast<int32_t>(std::wcslen(tag)));
  pmre_char close(L'>');
  pmre_op* const ops[] = {&open, &name, &close, nullptr};
  pmre_expr startTag(ops);

  int count = 0;
  const wchar_t* cursor = text;
  // Each occurrence is at least "<>", so every success moves the cursor on.
  while (startTag.match(cursor, nullptr)) ++count;
  return count;
}

}  // namespace zb
