#pragma once

// A byte source over a request file, read front to back through a window
// of fixed size, so that any file the library accepts (up to 2 GiB - 1
// bytes) can be read in a host's 2 GiB address space. The file is opened
// read-only and without sharing, so nobody can change it while it is read.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/scoped_resource.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

class XmlFileChunkerInput : public XmlWindowedChunkerInput {
 public:
  // Large enough that a read costs little next to the chunking of its bytes.
  static constexpr size_t kDefaultWindowBytes = size_t{1} << 20;

  // Opens the file at |path|, taken as given so that any name the host can
  // spell works (OpenRequestFile). Throws NarrowFailure when the file cannot
  // be opened or is no file on a disk (a pipe, a device), is
  // 2 GiB or more (the readers count in 32 signed bits) or is empty, and
  // then leaves nothing open. |windowBytes| (at least 1) is for tests that
  // put a window's edge anywhere.
  explicit XmlFileChunkerInput(const wchar_t* path, size_t windowBytes = kDefaultWindowBytes);

  // Reads |size| bytes from |file|, open for reading at its start, and
  // closes it when dropped.
  XmlFileChunkerInput(ScopedFileHandle file, int64_t size,
                      size_t windowBytes = kDefaultWindowBytes);

 private:
  struct OpenFile {
    ScopedFileHandle file;
    int64_t size;
  };
  static OpenFile Open(const wchar_t* path);
  XmlFileChunkerInput(OpenFile opened, size_t windowBytes);

  // Throws NarrowFailure when the file cannot be read there: an I/O error, or
  // a file that ends before the size it had when it was opened.
  std::string_view FillWindow(int64_t offset) override;

  ScopedFileHandle file_;
  std::unique_ptr<char[]> window_;
  size_t windowBytes_;
  int64_t filePointer_ = 0;  // where the next ReadFile reads
};

}  // namespace zb
