// A DLL that looks like the bridge but whose import crashes, so that the exit
// status of a host that crashes can be seen.

#include <windows.h>
// windows.h first: oleauto.h needs its types.
#include <oleauto.h>

extern "C" {

void __cdecl CrashingGetErrorInfo(int, wchar_t** message) { *message = SysAllocString(L""); }

int __cdecl CrashingExportFileToDesktop(short, short, short, wchar_t*, wchar_t*, wchar_t*, wchar_t*,
                                        void*, wchar_t**) {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return 1000;
}
}
