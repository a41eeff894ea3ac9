#pragma once

// One holder template for every kind of Windows handle the library owns. A
// kind is a small traits type: the handle type, its invalid value and how to
// close it. Closing keeps the caller's last error, which a host may still read.

#include <windows.h>

#include <utility>

namespace zb {

template <typename Traits>
class ScopedResource {
 public:
  using Handle = typename Traits::Handle;

  ScopedResource() noexcept = default;
  explicit ScopedResource(Handle handle) noexcept : handle_(handle) {}
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : handle_(other.release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ScopedResource() { reset(); }

  Handle get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return valid(); }

  // Gives the handle away; the holder then holds nothing and the caller
  // closes it.
  [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

  // Closes what is held (if anything) and takes |handle| instead. Taking the
  // handle already held changes nothing: closing it first would leave the
  // holder with a closed handle that it closes again.
  void reset(Handle handle = Traits::Invalid()) noexcept {
    if (handle == handle_) return;
    Handle old = std::exchange(handle_, handle);
    if (old != Traits::Invalid()) {
      const DWORD lastError = GetLastError();
      Traits::Close(old);
      SetLastError(lastError);
    }
  }

  // The slot for an out-parameter. Closes what is held first, so
  //   OpenSomething(holder.put());
  // never leaks an earlier handle, and a call that fails leaves the holder
  // with whatever it wrote there, normally the invalid value.
  Handle* put() noexcept {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

// CreateFile reports failure with INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) noexcept { CloseHandle(h); }
};

// CreateFileMapping, CreateEvent, CreateThread and the like report failure
// with null.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle h) noexcept { CloseHandle(h); }
};

struct MappedViewTraits {
  using Handle = const void*;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle view) noexcept { UnmapViewOfFile(view); }
};

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle key) noexcept { RegCloseKey(key); }
};

struct LibraryModuleTraits {
  using Handle = HMODULE;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle module) noexcept { FreeLibrary(module); }
};

using ScopedFileHandle = ScopedResource<FileHandleTraits>;
using ScopedKernelHandle = ScopedResource<KernelHandleTraits>;
using ScopedMappedView = ScopedResource<MappedViewTraits>;
using ScopedRegistryKey = ScopedResource<RegistryKeyTraits>;
using ScopedLibrary = ScopedResource<LibraryModuleTraits>;

}  // namespace zb
