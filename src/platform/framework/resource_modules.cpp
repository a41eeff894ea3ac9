#include "platform/framework/resource_modules.h"

#include <algorithm>
#include <vector>

namespace zb {
namespace {

// Written only while the library loads and unloads (under the loader lock).
std::vector<HMODULE>& Modules() {
  static std::vector<HMODULE> modules;
  return modules;
}

}  // namespace

void EnterResourceModule(HMODULE module) { Modules().push_back(module); }

void LeaveResourceModule(HMODULE module) {
  auto& modules = Modules();
  modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
}

}  // namespace zb
