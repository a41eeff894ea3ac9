#pragma once

// Opens a request file the one way that the library and zvimport's check
// both open it: for reading, and as a file on a disk only. A path may name a
// named pipe or a device as well as a file; a pipe's server could otherwise
// act as whoever opened it, so the open asks for identification only, and
// any handle that is no disk file is closed again before a byte is read.

#include <windows.h>

#include "platform/scoped_resource.h"

namespace zb {

enum class RequestFileOpening {
  Opened,
  CannotOpen,  // CreateFileW failed; GetLastError tells why
  NotAFile,    // a pipe, a console, a device: closed again, nothing read
};

struct OpenedRequestFile {
  ScopedFileHandle file;  // valid only when Opened
  RequestFileOpening outcome;
};

// Opens |path| (taken as given; null cannot be opened) with |shareMode| and
// |flags| (FILE_FLAG_... values) for reading.
OpenedRequestFile OpenRequestFile(const wchar_t* path, DWORD shareMode, DWORD flags = 0);

}  // namespace zb
