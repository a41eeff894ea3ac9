#pragma once

// BSTRs for the native fuzz targets: a length prefix and a terminator around
// the characters, on the C heap. See windows_calls.h beside this file.

#include "windows_calls.h"

// A string of |length| characters, copied from |text| when it is given and
// otherwise filled with a character no conversion writes, so that a
// character the caller forgot to write shows.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
INT SysReAllocStringLen(BSTR* text, const OLECHAR* from, UINT length);
