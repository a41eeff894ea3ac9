// A DLL with nothing but the statically linked C++ runtime in use: it
// allocates and throws once when loaded, as the library may. Loading and
// unloading it shows what the runtime itself keeps per load, so the library
// can be held to adding nothing on top.

#include <windows.h>

#include <new>
#include <stdexcept>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    try {
      int* value = new int(1);
      delete value;
      throw std::runtime_error("probe");
    } catch (const std::exception&) {
    }
  }
  return TRUE;
}
