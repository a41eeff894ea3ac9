// The library's entry point: what load makes and unload destroys, and the one
// export that reads what load made.

#include <windows.h>

#include <new>
#include <string>
#include <utility>

#include "interface/exports.h"
#include "interface/result_messages.h"
#include "interface/thread_import_reports.h"
#include "platform/exception_store_readiness.h"
#include "platform/failures.h"
#include "platform/framework/application.h"
#include "platform/framework/module_state.h"
#include "platform/framework/resource_modules.h"
#include "text/owned_bstr.h"

namespace zb {
namespace {

#if defined(ZB_LIFECYCLE_TRACE)
// Test builds record each step, so that a test can read the order back.
void TraceLifecycle(const char* step) {
  std::string line = "ZentavoBridge lifecycle: ";
  line += step;
  OutputDebugStringA(line.c_str());
}
#else
void TraceLifecycle(const char*) {}
#endif

// Gives each object made at load a record of its making and destruction.
template <typename T>
struct Traced : T {
  template <typename... Args>
  Traced(const char* made, const char* destroyed, Args&&... args)
      : T(std::forward<Args>(args)...), destroyed_(destroyed) {
    TraceLifecycle(made);
  }
  ~Traced() { TraceLifecycle(destroyed_); }
  const char* destroyed_;
};

// Puts the library's module into the library's module state for as long as it
// is loaded. (Making that state current is ModuleStateSwitch's work.)
struct LibraryModuleHolder {
  explicit LibraryModuleHolder(HMODULE module) { LibraryModuleState().resourceModule = module; }
  ~LibraryModuleHolder() { LibraryModuleState().resourceModule = nullptr; }
};

// What lives from load to unload, made in member order, destroyed in reverse.
struct LoadedLibrary {
  explicit LoadedLibrary(HMODULE module)
      : moduleState("module state made", "module state destroyed", module),
        comModule("module object made", "module object destroyed"),
        resultMessages("result message table made", "result message table destroyed"),
        application("application made", "application destroyed") {
    FillResultMessageTable(resultMessages);
    TraceLifecycle("result message table filled");
  }

  Traced<LibraryModuleHolder> moduleState;
  Traced<ComModule> comModule;
  Traced<ResultMessageTable> resultMessages;
  Traced<Application> application;
  // Each thread's import report; every one is freed as the slots close.
  ImportReportSlots reportSlots;
};

// Raw storage, not a static object: the runtime would destroy a static after
// unload, in an order of its own; so DllMain makes and destroys these under
// the loader lock, at the very steps of the load and unload order.
alignas(LoadedLibrary) unsigned char loadedStorage[sizeof(LoadedLibrary)];
LoadedLibrary* loaded = nullptr;

bool Load(HMODULE module) {
  // Raw start-up: the library's own module state is current while its
  // objects are made and its start-up runs, and the host's again after.
  ModuleStateSwitch libraryState(LibraryModuleState());
  try {
    loaded = new (loadedStorage) LoadedLibrary(module);
  } catch (...) {
    return false;
  }
  if (!loaded->application.InitInstance()) {
    loaded->~LoadedLibrary();
    loaded = nullptr;
    return false;
  }
  TraceLifecycle("application started");
  EnterResourceModule(module);
  TraceLifecycle("resource module entered");
  // While memory is surely there: an import that later runs out of it for
  // good must still be able to throw, or the host dies of it.
  PrepareExceptionStore();
  return true;
}

void Unload(HMODULE module) {
  if (!loaded) return;
  loaded->application.ExitInstance();
  TraceLifecycle("application exited");
  LeaveResourceModule(module);
  TraceLifecycle("resource module left");
  loaded->~LoadedLibrary();
  loaded = nullptr;
}

}  // namespace
}  // namespace zb

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      return zb::Load(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      zb::Unload(instance);
      return TRUE;
    default:
      return TRUE;
  }
}

// Exported as GetErrorInfo(int, wchar_t*&); a reference is a pointer in the
// binary interface.
extern "C" void __cdecl ZbGetErrorInfo(int code, wchar_t** message) {
  // A host that binds the reference as a pointer may pass null: there is no
  // slot to fill, and writing through it would kill the host.
  if (!zb::loaded || !message) return;
  try {
    const std::string text = zb::FindResultMessage(zb::loaded->resultMessages, code);
    zb::OwnedBstr converted = zb::MakeBstrFromNarrow(text.c_str());
    *message = converted.release();
  } catch (...) {
    // Out of memory: the host's slot stays as it was; nothing may cross
    // into the host.
  }
}
