#pragma once

// The response elements of one response document, each with what the
// product said about it: for the import report, which names every request
// the product refused. Read only for a response that the status reader found
// an Error in, so an import that is refused nothing pays nothing here.

#include <cstddef>
#include <functional>
#include <string_view>

namespace zb {

// One response element's start tag, with its attributes as they stand
// (references not resolved); views into the response.
struct ResponseElement {
  std::wstring_view name;
  std::wstring_view requestId;
  std::wstring_view statusCode;
  // The whole start tag, "<" to ">": what the status reader decides on.
  std::wstring_view startTag;
};

// Calls |each| for every element of |response| that carries a
// statusSeverity, in document order; comments, CDATA sections, processing
// instructions and end tags are stepped over. A tag cut off by the end of the
// text is not reported.
void ForEachResponseElement(std::wstring_view response,
                            const std::function<void(const ResponseElement&)>& each);

}  // namespace zb
