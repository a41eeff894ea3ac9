#pragma once

// What the product says about each request it processed, and whether the
// document asked it to stop at the first one it refused.
//
// Every response element of a request document's answer carries three
// attributes: statusCode (a number), statusSeverity ("Info", "Warn" or
// "Error") and statusMessage (the product's own words). Under
// onError="stopOnError" the product stops at the first request it refuses and
// leaves the rest of that document unprocessed, while SubmitRequest itself
// still succeeds: only the response tells.

#include <optional>
#include <string>
#include <string_view>

namespace zb {

inline constexpr wchar_t kStatusSeverityAttribute[] = L"statusSeverity";
inline constexpr wchar_t kStatusMessageAttribute[] = L"statusMessage";
inline constexpr wchar_t kStatusSeverityError[] = L"Error";

// True when the request block's start tag in |header| (the document's text up
// to and including the end of the "<ZVXMLMsgsRq" start tag) has onError with
// the value stopOnError. White space around "=" and either quote are allowed.
bool AsksToStopOnError(std::string_view header);

// The statusMessage of the first response element in |response| whose
// statusSeverity is "Error" (with its character and entity references
// resolved), or nothing when no element says so. One pass over the text.
std::optional<std::wstring> FindErrorStatus(std::wstring_view response);

}  // namespace zb
