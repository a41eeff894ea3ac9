/*
 * Locates elements in XML text by offset, in a forward pass that builds no tree. Both public
 * functions move from one piece of markup to the next and share a helper that steps over whatever
 * is not an element. That helper answers 0 for "not mine" and npos for "never closed", so callers
 * must tell the two apart.
 */
#include "element_spans.h"

namespace zsim {

namespace {

bool StartsWith(std::wstring_view text, size_t pos, std::wstring_view prefix) {
  return text.compare(pos, prefix.size(), prefix) == 0;
}

// One past the end of |terminator| at or after |from|; npos when absent.
size_t PastTerminator(std::wstring_view text, size_t from, std::wstring_view terminator) {
  const size_t at = text.find(terminator, from);
  return at == std::wstring_view::npos ? at : at + terminator.size();
}

// One past the ">" that closes a tag or declaration starting at |pos|,
// stepping over quoted values (and, for a document type declaration, its
// internal subset in brackets).
size_t PastMarkup(std::wstring_view text, size_t pos) {
  // Depth of the internal subset. In "<!DOCTYPE a [<!ELEMENT b ANY>]>" the first ">" stands at
  // depth 1 and is passed; the second, at depth 0, ends the declaration.
  int brackets = 0;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'"' || c == L'\'') {
      // Jumps to the matching quote, so the ">" in a="1>2" does not end the tag.
      const size_t close = text.find(c, i + 1);
      if (close == std::wstring_view::npos) return close;
      i = close;
    } else if (c == L'[') {
      ++brackets;
    } else if (c == L']') {
      --brackets;
    } else if (c == L'>' && brackets <= 0) {
      return i + 1;
    }
  }
  return std::wstring_view::npos;
}

// One past a comment, processing instruction, CDATA section or declaration
// at |pos|; 0 if none starts there.
size_t PastNonElementMarkup(std::wstring_view text, size_t pos) {
  if (StartsWith(text, pos, L"<!--")) return PastTerminator(text, pos + 4, L"-->");
  if (StartsWith(text, pos, L"<![CDATA[")) return PastTerminator(text, pos + 9, L"]]>");
  if (StartsWith(text, pos, L"<?")) return PastTerminator(text, pos + 2, L"?>");
  // Must come last: comments and CDATA sections begin with "<!" too, and an apostrophe in one
  // would be taken here for an opening quote.
  if (StartsWith(text, pos, L"<!")) return PastMarkup(text, pos);
  return 0;
}

bool IsNameEnd(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'/' || c == L'>';
}

}  // namespace

std::vector<ElementSpan> ScanElementSpans(std::wstring_view text) {
  std::vector<ElementSpan> spans;
  // Indexes into spans of the elements still open, innermost last. Pointers would not do, as
  // push_back may move the spans.
  std::vector<size_t> open;
  size_t pos = 0;
  while ((pos = text.find(L'<', pos)) != std::wstring_view::npos) {
    if (const size_t past = PastNonElementMarkup(text, pos)) {
      // npos is not zero, so unclosed markup also enters this branch and ends the scan here.
      if (past == std::wstring_view::npos) break;
      pos = past;
      continue;
    }
    const size_t past = PastMarkup(text, pos);
    if (past == std::wstring_view::npos) break;
    if (text[pos + 1] == L'/') {
      if (!open.empty()) {
        // The end tag's name is not compared; it closes the innermost open element, which is right
        // only for well-formed text.
        spans[open.back()].end = past;
        open.pop_back();
      }
    } else {
      size_t nameEnd = pos + 1;
      while (nameEnd < text.size() && !IsNameEnd(text[nameEnd])) ++nameEnd;
      ElementSpan span;
      span.name = std::wstring(text.substr(pos + 1, nameEnd - pos - 1));
      span.begin = pos;
      // The character before the closing ">": for "<a/>" at offset 0, past is 4 and text[2] is the
      // slash.
      if (text[past - 2] == L'/') {
        span.end = past;
        spans.push_back(std::move(span));
      } else {
        open.push_back(spans.size());
        spans.push_back(std::move(span));
      }
    }
    pos = past;
  }
  return spans;
}

size_t FindRootElement(std::wstring_view text) {
  size_t pos = 0;
  bool doctypeSeen = false;
  for (;;) {
    while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t' || text[pos] == L'\r' ||
                                 text[pos] == L'\n' || text[pos] == 0xFEFF)) {
      ++pos;
    }
    if (pos >= text.size() || text[pos] != L'<') return std::wstring_view::npos;
    if (StartsWith(text, pos, L"<![CDATA[")) return std::wstring_view::npos;
    if (StartsWith(text, pos, L"<!DOCTYPE")) {
      if (doctypeSeen) return std::wstring_view::npos;
      doctypeSeen = true;
    } else if (StartsWith(text, pos, L"<!") && !StartsWith(text, pos, L"<!--")) {
      return std::wstring_view::npos;
    }
    const size_t past = PastNonElementMarkup(text, pos);
    // Zero means that the "<" starts none of the skipped kinds, so the prolog is over.
    if (past == 0) return pos;
    if (past == std::wstring_view::npos) return past;
    pos = past;
  }
}

}  // namespace zsim
