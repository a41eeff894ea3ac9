#pragma once

// What the simulated request service does with one request document: parse
// it with the platform's XML parser, answer each request element, and apply
// the add requests to the company.

#include <windows.h>

#include <string>
#include <string_view>

#include "simulator.h"

namespace zsim {

struct RequestOutcome {
  // Below zero: the document was refused as a whole, with |description| for
  // the error information, and the company is unchanged.
  HRESULT result = S_OK;
  std::wstring description;
  // The response document when |result| is a success.
  std::wstring response;
};

RequestOutcome ProcessRequest(std::wstring_view request, Company& company);

// The fixed answer of fast mode.
inline constexpr wchar_t kFastModeResponse[] =
    L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRs>\n</ZVXMLMsgsRs>\n</ZVXML>\n";

}  // namespace zsim
