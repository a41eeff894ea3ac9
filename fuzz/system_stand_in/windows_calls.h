#pragma once

// The few Windows calls that the library's text conversions make, for the
// native fuzz targets, which compile those conversions unchanged: UTF-8 and
// the 1252 code page converted as Windows converts them, the thread's last
// error, and BSTRs on the C heap. Wide characters are UTF-16 code units, as
// on Windows: the targets that use this build with a wchar_t of 16 bits
// (-fshort-wchar), and so call no wide function of the C library, which
// knows only its own wider wchar_t.
//
// Only what the compiled sources use is here. A conversion outside it fails
// as Windows fails an unknown code page, so a new use shows at once; the
// handle holders' close calls, which the compiled sources never make, end
// the program.

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = unsigned char;
using UINT = unsigned int;
using INT = int;
using DWORD = std::uint32_t;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPBOOL = BOOL*;
using BSTR = OLECHAR*;
using LONG = long;
using HANDLE = void*;
using HKEY = struct HKEY__*;
using HMODULE = struct HINSTANCE__*;
using LPCVOID = const void*;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))

#define WINAPI
#define TRUE 1
#define FALSE 0

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

DWORD GetLastError();
void SetLastError(DWORD error);

// The system's ANSI code page: 1252, as on the machines hosts mostly run on.
UINT GetACP();

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[2];
  BYTE LeadByte[12];
};
// 1252 (CP_ACP, CP_THREAD_ACP) and UTF-8 only.
BOOL GetCPInfo(UINT codePage, CPINFO* info);

// CP_UTF8 (flags 0 or WC_ERR_INVALID_CHARS), CP_ACP and CP_THREAD_ACP (1252,
// flags 0). An unpaired surrogate is refused with WC_ERR_INVALID_CHARS and
// becomes U+FFFD without it; a character that 1252 lacks becomes "?".
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR narrow,
                        int narrowSize, LPCSTR defaultChar, LPBOOL usedDefault);

// CP_UTF8 (flags 0 or MB_ERR_INVALID_CHARS), CP_ACP and CP_THREAD_ACP (1252,
// flags 0). Ill-formed UTF-8 (overlong forms, surrogates, values beyond
// U+10FFFF, cut sequences) is refused with MB_ERR_INVALID_CHARS and becomes
// one U+FFFD per maximal ill-formed part without it.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrow, int narrowSize, LPWSTR wide,
                        int wideLength);

// For the handle holders of platform/scoped_resource.h; never called here.
BOOL CloseHandle(HANDLE handle);
BOOL UnmapViewOfFile(LPCVOID view);
LONG RegCloseKey(HKEY key);
BOOL FreeLibrary(HMODULE module);
