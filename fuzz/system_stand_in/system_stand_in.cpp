#include <cstdlib>
#include <cstring>

#include "bstr_calls.h"
#include "platform/failures.h"
#include "windows_calls.h"

namespace {

thread_local DWORD g_lastError = 0;

constexpr char32_t kReplacement = 0xFFFD;

// 0x80 to 0x9F of code page 1252; 0 where the code page leaves a byte
// undefined, which Windows then maps to the control character of that value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252ToUnit(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kCp1252High[byte - 0x80] != 0) {
    return kCp1252High[byte - 0x80];
  }
  return byte;
}

// The 1252 byte of |unit|, or -1 when the code page has none.
int UnitToCp1252(char32_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<int>(unit);
  for (int i = 0; i < 32; ++i) {
    if (unit == (kCp1252High[i] ? kCp1252High[i] : static_cast<char16_t>(0x80 + i))) {
      return 0x80 + i;
    }
  }
  return -1;
}

// The ANSI code page is 1252 here, and may be asked for by its number too.
bool IsAnsi(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1252;
}

// A second single-byte code page, for documents that declare one: shaped
// like 1251, with the Cyrillic letters at 0xC0 to 0xFF as there and a
// character of its own for each other byte of the upper half.
constexpr UINT kCyrillicCodePage = 1251;

char16_t Cp1251ToUnit(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
  return static_cast<char16_t>(0x0400 + (byte - 0x80) % 16 + (byte >= 0xA0 ? 0x50 : 0));
}

// What wcslen counts, without the C library's wider wchar_t.
size_t UnitsBeforeNul(const wchar_t* text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

int Fail(DWORD error) {
  g_lastError = error;
  return 0;
}

// Collects output units and counts them, writing only while there is room.
template <typename Unit>
class Output {
 public:
  Output(Unit* buffer, int capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put(Unit unit) {
    if (buffer_ != nullptr && count_ < capacity_) buffer_[count_] = unit;
    ++count_;
  }
  bool Overflowed() const { return buffer_ != nullptr && count_ > capacity_; }
  int count() const { return count_; }

 private:
  Unit* buffer_;
  int capacity_;
  int count_ = 0;
};

// The length of a ill-formed or well-formed UTF-8 sequence at |p| (of |left|
// bytes) and its value; |valid| tells which. An ill-formed part is as long as
// the longest prefix of a well-formed sequence it starts with, at least 1.
size_t DecodeUtf8(const unsigned char* p, size_t left, char32_t& value, bool& valid) {
  const unsigned char lead = p[0];
  valid = false;
  value = kReplacement;
  if (lead < 0x80) {
    value = lead;
    valid = true;
    return 1;
  }
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= left) return i;
    const unsigned char next = p[i];
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return i;
    code = (code << 6) | (next & 0x3F);
  }
  value = code;
  valid = true;
  return length;
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD error) { g_lastError = error; }
UINT GetACP() { return 1252; }

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (IsAnsi(codePage) || codePage == 1252 || codePage == kCyrillicCodePage) {
    *info = CPINFO{1, {'?', 0}, {}};
    return TRUE;
  }
  if (codePage == CP_UTF8) {
    *info = CPINFO{4, {'?', 0}, {}};
    return TRUE;
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR narrow,
                        int narrowSize, LPCSTR defaultChar, LPBOOL usedDefault) {
  if (wide == nullptr || wideLength == 0 || wideLength < -1 || narrowSize < 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (codePage == CP_UTF8) {
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    if (defaultChar != nullptr || usedDefault != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  } else if (IsAnsi(codePage)) {
    if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t units =
      wideLength == -1 ? UnitsBeforeNul(wide) + 1 : static_cast<size_t>(wideLength);
  Output<char> out(narrowSize == 0 ? nullptr : narrow, narrowSize);
  for (size_t i = 0; i < units; ++i) {
    char32_t code = static_cast<char32_t>(wide[i]) & 0xFFFF;
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      code = kReplacement;
    }
    if (IsAnsi(codePage)) {
      const int byte = UnitToCp1252(code);
      if (byte < 0 && usedDefault != nullptr) *usedDefault = TRUE;
      out.Put(static_cast<char>(byte < 0 ? (defaultChar ? *defaultChar : '?') : byte));
    } else if (code < 0x80) {
      out.Put(static_cast<char>(code));
    } else if (code < 0x800) {
      out.Put(static_cast<char>(0xC0 | (code >> 6)));
      out.Put(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.Put(static_cast<char>(0xE0 | (code >> 12)));
      out.Put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.Put(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.Put(static_cast<char>(0xF0 | (code >> 18)));
      out.Put(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.Put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.Put(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  if (out.Overflowed()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return out.count();
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrow, int narrowSize, LPWSTR wide,
                        int wideLength) {
  if (narrow == nullptr || narrowSize == 0 || narrowSize < -1 || wideLength < 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (codePage == CP_UTF8) {
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
  } else if (IsAnsi(codePage) || codePage == kCyrillicCodePage) {
    if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(narrow);
  const size_t size = narrowSize == -1 ? std::strlen(narrow) + 1 : static_cast<size_t>(narrowSize);
  Output<wchar_t> out(wideLength == 0 ? nullptr : wide, wideLength);
  for (size_t at = 0; at < size;) {
    if (IsAnsi(codePage)) {
      out.Put(static_cast<wchar_t>(Cp1252ToUnit(bytes[at++])));
      continue;
    }
    if (codePage == kCyrillicCodePage) {
      out.Put(static_cast<wchar_t>(Cp1251ToUnit(bytes[at++])));
      continue;
    }
    char32_t code = 0;
    bool valid = false;
    at += DecodeUtf8(bytes + at, size - at, code, valid);
    if (!valid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (code >= 0x10000) {
      out.Put(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.Put(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.Put(static_cast<wchar_t>(code));
    }
  }
  if (out.Overflowed()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return out.count();
}

namespace {

// What SysAllocStringLen puts where the caller gave no text: a unit that
// no conversion produces.
constexpr wchar_t kUnwritten = 0xFDD0;

struct BstrBlock {
  UINT length;
  OLECHAR text[1];
};

BstrBlock* BlockOf(BSTR text) {
  return reinterpret_cast<BstrBlock*>(reinterpret_cast<char*>(text) - offsetof(BstrBlock, text));
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  void* memory =
      std::malloc(offsetof(BstrBlock, text) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR));
  if (memory == nullptr) return nullptr;
  auto* block = static_cast<BstrBlock*>(memory);
  block->length = length;
  for (UINT i = 0; i < length; ++i) block->text[i] = text ? text[i] : kUnwritten;
  block->text[length] = 0;
  return block->text;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(UnitsBeforeNul(text)));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(BlockOf(text));
}

UINT SysStringLen(BSTR text) { return text ? BlockOf(text)->length : 0; }

// Always a new block, so that a caller that kept the old address is caught,
// and its characters unwritten, so that one the caller forgot to write shows.
INT SysReAllocStringLen(BSTR* text, const OLECHAR* from, UINT length) {
  const BSTR fresh = SysAllocStringLen(from, length);
  if (fresh == nullptr) return FALSE;
  SysFreeString(*text);
  *text = fresh;
  return TRUE;
}

BOOL CloseHandle(HANDLE) { std::abort(); }
BOOL UnmapViewOfFile(LPCVOID) { std::abort(); }
LONG RegCloseKey(HKEY) { std::abort(); }
BOOL FreeLibrary(HMODULE) { std::abort(); }

// As the library's platform/failures.cpp defines it, which needs COM.
void zb::ThrowMemoryException() { throw MemoryException(); }
