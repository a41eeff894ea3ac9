#include "platform/framework/module_state.h"

namespace zb {
namespace {

ModuleState& HostModuleState() {
  static ModuleState host;
  return host;
}

// The library runs on its host's thread, one export at a time, and switches
// module state only while it shows a dialog. A process-wide pointer serves;
// thread-local storage would tie the runtime's thread bookkeeping (and its
// handles) to a library that hosts load and unload at will.
ModuleState* current = nullptr;

}  // namespace

ModuleState& CurrentModuleState() { return current ? *current : HostModuleState(); }

ModuleStateSwitch::ModuleStateSwitch(ModuleState& state) noexcept : previous_(current) {
  current = &state;
}

ModuleStateSwitch::~ModuleStateSwitch() { current = previous_; }

ModuleState& LibraryModuleState() {
  // Constant-initialised (no constructor runs), so it exists before any code
  // of the library does; loading gives it the library's module.
  static ModuleState library;
  return library;
}

}  // namespace zb
