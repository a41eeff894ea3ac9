#pragma once

// What the product says about each request it processed (the response format
// in desktop_sdk.h), and whether the document asked it to stop at the first
// one it refused.

#include <optional>
#include <string>
#include <string_view>

#include "product/desktop_sdk.h"

namespace zb {

// True when the request block's start tag in |header| (the document's text up
// to and including the end of the "<ZVXMLMsgsRq" start tag) has onError with
// the value stopOnError. White space around "=" and either quote are allowed.
bool AsksToStopOnError(std::string_view header);

// The statusMessage of the first response element in |response| whose
// statusSeverity reads "Error" once its character and entity references are
// resolved, in any ASCII letter case and with any blanks around it; the
// message with its references resolved, or nothing when no element says so.
// One pass over the text.
std::optional<std::wstring> FindErrorStatus(std::wstring_view response);

}  // namespace zb
