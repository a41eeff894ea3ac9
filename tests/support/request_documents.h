#pragma once

// Request documents for the import tests, generated as hosts write them, and
// the records the product keeps of them.

#include <windows.h>

#include <string>
#include <vector>

#include "simulator.h"

namespace zb_test {

// The query the library sends before any data: written out here, byte for
// byte, so that a change to the library's copy shows.
inline constexpr char kExpectedAccountQuery[] =
    "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' ><ZVXML>"
    "<ZVXMLMsgsRq onError = \"stopOnError\"><AccountQueryRq requestID = \"1\"></AccountQueryRq>"
    "</ZVXMLMsgsRq></ZVXML>";
static_assert(sizeof kExpectedAccountQuery - 1 == 196, "the account query is 196 bytes");

inline std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

inline size_t CountOf(const std::wstring& text, const std::wstring& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The <CustomerAdd> element of the |index|th customer; |name| defaults to a
// numbered one.
inline std::wstring CustomerAdd(int index, const std::wstring& name = {}) {
  return L"<CustomerAdd><Name>" + (name.empty() ? L"Customer " + std::to_wstring(index) : name) +
         L"</Name><CompanyName>Firm " + std::to_wstring(index) +
         L" &amp; Sons</CompanyName><Phone>555-" + std::to_wstring(1000 + index) +
         L"</Phone></CustomerAdd>";
}

// A request document as hosts write them: declaration, document type, one
// request block, one add request per line.
inline std::wstring AddRequestsDocument(
    const std::vector<std::wstring>& adds,
    const std::wstring& declaration = L"<?xml version=\"1.0\" ?>") {
  std::wstring document = declaration +
                          L"\r\n<!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' >\r\n"
                          L"<ZVXML>\r\n<ZVXMLMsgsRq onError = \"stopOnError\">\r\n";
  for (size_t i = 0; i < adds.size(); ++i) {
    document += L"  <CustomerAddRq requestID = \"" + std::to_wstring(i + 1) + L"\">" + adds[i] +
                L"</CustomerAddRq>\r\n";
  }
  document += L"</ZVXMLMsgsRq>\r\n</ZVXML>\r\n";
  return document;
}

inline std::vector<std::wstring> NumberedCustomers(int count) {
  std::vector<std::wstring> adds;
  for (int i = 1; i <= count; ++i) adds.push_back(CustomerAdd(i));
  return adds;
}

inline std::vector<zsim::Record> RecordsOf(const std::vector<std::wstring>& adds) {
  std::vector<zsim::Record> records;
  for (const auto& add : adds) records.push_back(zsim::Record{L"Customer", add});
  return records;
}

}  // namespace zb_test
