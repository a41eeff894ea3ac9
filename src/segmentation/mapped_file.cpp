#include "segmentation/mapped_file.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/failures.h"

namespace zb {

void MappedFile::Open(const wchar_t* path) {
  Close();
  if (path == nullptr) throw NarrowFailure{"Internal error: Unable to open file for reading."};

  // Locals first: when a step fails they release what the earlier steps
  // obtained, in reverse order, and the members stay empty.
  ScopedFileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw NarrowFailure{"Internal error: Unable to open file for reading."};

  // A failed GetFileSize answers 0xFFFFFFFF, which is refused here as well.
  DWORD high = 0;
  const DWORD low = GetFileSize(file.get(), &high);
  if (high != 0 || low > static_cast<DWORD>(std::numeric_limits<int32_t>::max())) {
    throw NarrowFailure{"Internal error: File too big."};
  }

  ScopedKernelHandle mapping(
      CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, low, nullptr));
  if (!mapping) throw NarrowFailure{"Internal error: Unable to create file mapping."};

  ScopedMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) throw NarrowFailure{"Internal error: Unable to map input file."};

  file_ = std::move(file);
  mapping_ = std::move(mapping);
  view_ = std::move(view);
  fileSize_ = low;
}

void MappedFile::Close() noexcept {
  view_.reset();
  mapping_.reset();
  file_.reset();
  fileSize_ = 0;
}

}  // namespace zb
