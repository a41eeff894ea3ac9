#pragma once

// A whole file mapped read-only into memory, for reading a large request
// document in place. The file is opened without sharing, so nobody can change
// it while it is read.

#include <windows.h>

#include <cstdint>

#include "platform/scoped_resource.h"

namespace zb {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { Close(); }

  // Opens and maps the whole file at |path|, releasing whatever was open
  // before. Throws NarrowFailure when the file cannot be opened, is 2 GiB or
  // more (the readers count in 32 signed bits), is empty (a mapping of zero
  // length cannot be made) or cannot be mapped; nothing stays open then.
  void Open(const wchar_t* path);

  // Unmaps the view and closes the mapping and the file, in that order.
  void Close() noexcept;

  const char* view() const { return static_cast<const char*>(view_.get()); }
  uint32_t fileSize() const { return fileSize_; }

 private:
  // Declared in acquisition order, so that they are released in reverse.
  ScopedFileHandle file_;
  ScopedKernelHandle mapping_;
  ScopedMappedView view_;
  uint32_t fileSize_ = 0;
};

}  // namespace zb
