#pragma once

// Request documents of any size up to the largest that the library takes,
// written straight to a file in large blocks: the header, as many whole
// elements as fit, blanks after the last one (text in no chunk), the end.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/scoped_resource.h"

namespace zb_test {

inline constexpr char kHeader[] =
    "<?xml version=\"1.0\" ?>\r\n<ZVXML>\r\n<ZVXMLMsgsRq onError = \"stopOnError\">";
inline constexpr char kElement[] =
    "\r\n<CustomerAddRq><CustomerAdd><Name>Customer</Name><CompanyName>Example Trading Ltd"
    "</CompanyName></CustomerAdd></CustomerAddRq>";
inline constexpr char kEnd[] = "\r\n</ZVXMLMsgsRq></ZVXML>\r\n";
inline constexpr int64_t kHeaderBytes = sizeof kHeader - 1;
inline constexpr int64_t kElementBytes = sizeof kElement - 1;
inline constexpr int64_t kEndBytes = sizeof kEnd - 1;

// The layout of a document of exactly |size| bytes.
struct GeneratedDocument {
  int64_t size;
  int64_t elements;
  int64_t padding;
};

inline GeneratedDocument Layout(int64_t size) {
  const int64_t room = size - kHeaderBytes - kEndBytes;
  return {size, room / kElementBytes, room % kElementBytes};
}

// Writes the document in large blocks; false when the disk cannot hold it.
// Without |end| it stops after the padding, as a copy cut short does.
inline bool WriteDocument(const std::wstring& path, const GeneratedDocument& document,
                          bool end = true) {
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                        nullptr));
  if (!file) return false;
  const auto write = [&](const char* bytes, size_t count) {
    DWORD written = 0;
    return WriteFile(file.get(), bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == count;
  };
  constexpr int64_t kElementsPerBlock = 65536;
  std::string block;
  for (int64_t i = 0; i < kElementsPerBlock; ++i) block += kElement;
  if (!write(kHeader, kHeaderBytes)) return false;
  int64_t left = document.elements;
  for (; left >= kElementsPerBlock; left -= kElementsPerBlock) {
    if (!write(block.data(), block.size())) return false;
  }
  if (!write(block.data(), static_cast<size_t>(left * kElementBytes))) return false;
  const std::string padding(static_cast<size_t>(document.padding), ' ');
  return write(padding.data(), padding.size()) && (!end || write(kEnd, kEndBytes));
}

}  // namespace zb_test
