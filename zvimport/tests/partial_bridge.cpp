// A DLL that looks like the bridge but exports GetErrorInfo alone, so that a
// host's handling of a missing export can be seen.

#include <windows.h>
// windows.h first: oleauto.h needs its types.
#include <oleauto.h>

extern "C" void __cdecl PartialGetErrorInfo(int, wchar_t** message) {
  *message = SysAllocString(L"");
}
