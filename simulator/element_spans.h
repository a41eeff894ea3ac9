#pragma once

// Where each element of a well-formed XML text stands in that text, so that
// an added record keeps its markup exactly as the caller wrote it (a DOM
// would serialise it anew: other quotes, empty elements collapsed,
// character references resolved).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zsim {

struct ElementSpan {
  std::wstring name;
  size_t begin = 0;  // offset of its "<"
  size_t end = 0;    // one past the ">" of its end tag (or of an empty-element tag)
};

// The elements of |text|, in the order of their start tags (document order).
// |text| must be well-formed; comments, processing instructions, CDATA
// sections and a document type declaration are stepped over. A text cut off
// early gives the spans found so far, with end 0 for unclosed elements.
std::vector<ElementSpan> ScanElementSpans(std::wstring_view text);

// Offset of the first start tag in |text| after a prolog of an XML
// declaration, processing instructions, comments, white space and one
// document type declaration; npos when anything else comes first.
size_t FindRootElement(std::wstring_view text);

}  // namespace zsim
