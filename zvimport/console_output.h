#pragma once

// Text out to the console or to whatever stdout and stderr are redirected to.
// A console gets wide text through WriteConsoleW, so every name shows as it
// is; a file or pipe gets UTF-8.

#include <windows.h>

#include <string>

#include "system_error_text.h"

namespace zvimport {

class OutputStream {
 public:
  explicit OutputStream(DWORD standardHandle);

  // True when the stream is a character device that accepts console output,
  // so that a line may be redrawn in place.
  bool IsConsole() const { return console_; }
  // The console window's width in characters; 0 when not a console.
  int Columns() const;

  void Write(const std::wstring& text);
  // |text| in UTF-8.
  void WriteUtf8(const std::string& text);

 private:
  HANDLE handle_;
  bool console_;
};

OutputStream& Out();
OutputStream& Err();

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace zvimport
