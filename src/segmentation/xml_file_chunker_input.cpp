#include "segmentation/xml_file_chunker_input.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/failures.h"
#include "segmentation/request_file_opener.h"

namespace zb {

namespace {

constexpr char kCannotRead[] = "Internal error: Unable to read input file.";

}  // namespace

XmlFileChunkerInput::OpenFile XmlFileChunkerInput::Open(const wchar_t* path) {
  // Shared with nobody, so that the file cannot change between the passes
  // over it. A path that names no file on a disk reads as one that cannot be
  // opened.
  OpenedRequestFile opened = OpenRequestFile(path, 0, FILE_FLAG_SEQUENTIAL_SCAN);
  if (opened.outcome != RequestFileOpening::Opened) {
    throw NarrowFailure{"Internal error: Unable to open file for reading."};
  }
  ScopedFileHandle file = std::move(opened.file);

  // A failed GetFileSize answers 0xFFFFFFFF, which is refused here as well.
  DWORD high = 0;
  const DWORD low = GetFileSize(file.get(), &high);
  if (high != 0 || low > static_cast<DWORD>(std::numeric_limits<int32_t>::max())) {
    throw NarrowFailure{"Internal error: File too big."};
  }
  // An empty file has always been refused with the message of the mapping
  // that it could not be given; hosts have seen nothing else for it.
  if (low == 0) throw NarrowFailure{"Internal error: Unable to create file mapping."};
  return OpenFile{std::move(file), static_cast<int64_t>(low)};
}

XmlFileChunkerInput::XmlFileChunkerInput(const wchar_t* path, size_t windowBytes)
    : XmlFileChunkerInput(Open(path), windowBytes) {}

XmlFileChunkerInput::XmlFileChunkerInput(OpenFile opened, size_t windowBytes)
    : XmlFileChunkerInput(std::move(opened.file), opened.size, windowBytes) {}

XmlFileChunkerInput::XmlFileChunkerInput(ScopedFileHandle file, int64_t size, size_t windowBytes)
    : XmlWindowedChunkerInput(size), file_(std::move(file)) {
  // No larger than the file, so that a small file costs a small window; and
  // small enough that one ReadFile fills it.
  windowBytes_ = static_cast<size_t>(std::clamp<int64_t>(
      static_cast<int64_t>(std::min<size_t>(windowBytes, std::numeric_limits<int32_t>::max())), 1,
      std::max<int64_t>(size, 1)));
  window_.reset(new char[windowBytes_]);
}

std::string_view XmlFileChunkerInput::FillWindow(int64_t offset) {
  if (offset != filePointer_) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) throw NarrowFailure{kCannotRead};
    filePointer_ = offset;
  }
  const auto wanted =
      static_cast<DWORD>(std::min<int64_t>(static_cast<int64_t>(windowBytes_), Size() - offset));
  DWORD read = 0;
  // Success with nothing read is the file ending early: cut from outside
  // (on a share) or gone with the network.
  if (!ReadFile(file_.get(), window_.get(), wanted, &read, nullptr) || read == 0) {
    throw NarrowFailure{kCannotRead};
  }
  filePointer_ += read;
  return std::string_view(window_.get(), read);
}

}  // namespace zb
