#pragma once

// The module state of a regular library: which module's resources are
// searched while the library's own code runs. A host has its own; the
// library switches to its own for as long as it shows UI, and back.

#include <windows.h>

namespace zb {

struct ModuleState {
  HMODULE resourceModule = nullptr;
};

// The thread's current module state; the host's (a default one) unless a
// switch is in force on this thread.
ModuleState& CurrentModuleState();

// Makes |state| current for the holder's lifetime and restores the previous
// one on every way out.
class ModuleStateSwitch {
 public:
  explicit ModuleStateSwitch(ModuleState& state) noexcept;
  ModuleStateSwitch(const ModuleStateSwitch&) = delete;
  ModuleStateSwitch& operator=(const ModuleStateSwitch&) = delete;
  ~ModuleStateSwitch();

 private:
  ModuleState* previous_;
};

// The library's own module state, made first at load and destroyed last at
// unload. Its resource module is the library's DLL once loading has finished.
ModuleState& LibraryModuleState();

}  // namespace zb
