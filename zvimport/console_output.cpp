/*
 * Text goes to the standard handles through here. Each stream settles at construction whether it
 * faces a console, and every write then either hands the wide text to WriteConsoleW or turns it
 * into UTF-8 bytes for WriteFile. Text that arrives as UTF-8 is widened first and takes the same
 * path. The two shared streams are built on first use and keep the handle they found then.
 */
#include "console_output.h"

namespace zvimport {

OutputStream::OutputStream(DWORD standardHandle)
    : handle_(GetStdHandle(standardHandle)), console_(false) {
  DWORD mode = 0;
  // GetFileType alone would also accept NUL, which is a character device too; GetConsoleMode
  // succeeds only for a real console.
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
             GetFileType(handle_) == FILE_TYPE_CHAR && GetConsoleMode(handle_, &mode);
}

int OutputStream::Columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console_ || !GetConsoleScreenBufferInfo(handle_, &info)) return 0;
  // Both edges belong to the window: columns 0 to 119 give 119 - 0 + 1 = 120.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void OutputStream::Write(const std::wstring& text) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || text.empty()) return;
  if (console_) {
    DWORD written = 0;
    WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = WideToUtf8(text);
  DWORD written = 0;
  WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void OutputStream::WriteUtf8(const std::string& text) { Write(Utf8ToWide(text)); }

OutputStream& Out() {
  static OutputStream stream(STD_OUTPUT_HANDLE);
  return stream;
}

OutputStream& Err() {
  static OutputStream stream(STD_ERROR_HANDLE);
  return stream;
}

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length,
                      nullptr, nullptr);
  return bytes;
}

}  // namespace zvimport
