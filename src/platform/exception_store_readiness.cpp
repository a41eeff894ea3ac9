#include "platform/exception_store_readiness.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>

// The library's slot for malloc in its import table. The runtime is linked
// into the library, so its own calls of malloc, the exception allocation's
// among them, go through this slot too.
extern "C" void*(__cdecl* __MINGW_IMP_SYMBOL(malloc))(size_t);

namespace zb {
namespace {

using Malloc = void*(__cdecl*)(size_t);

Malloc g_realMalloc = nullptr;
bool g_refused = false;

// Refuses the first allocation made after it is put in the slot, which is the
// exception allocation of the throw that follows, and puts malloc back at
// once: whatever the unwinder asks for next is served as usual.
void* __cdecl RefuseOnce(size_t) {
  __MINGW_IMP_SYMBOL(malloc) = g_realMalloc;
  g_refused = true;
  return nullptr;
}

// The slot may lie in a read-only page once the loader has bound it.
class WritableSlot {
 public:
  explicit WritableSlot(void* slot) : slot_(slot) {
    writable_ = VirtualProtect(slot_, sizeof(Malloc), PAGE_READWRITE, &previous_) != FALSE;
  }
  ~WritableSlot() {
    DWORD ignored = 0;
    if (writable_) VirtualProtect(slot_, sizeof(Malloc), previous_, &ignored);
  }
  WritableSlot(const WritableSlot&) = delete;
  WritableSlot& operator=(const WritableSlot&) = delete;

  bool writable() const { return writable_; }

 private:
  void* slot_;
  DWORD previous_ = 0;
  bool writable_ = false;
};

}  // namespace

bool PrepareExceptionStore() noexcept {
  const WritableSlot slot(&__MINGW_IMP_SYMBOL(malloc));
  if (!slot.writable()) return false;
  g_realMalloc = __MINGW_IMP_SYMBOL(malloc);
  g_refused = false;
  try {
    __MINGW_IMP_SYMBOL(malloc) = &RefuseOnce;
    throw 0;
  } catch (int) {
    // The exception came from the store and goes back to it here, under the
    // mutex that its allocation just built.
  }
  // Should nothing have called malloc, the slot still holds the refusal.
  __MINGW_IMP_SYMBOL(malloc) = g_realMalloc;
  return g_refused;
}

}  // namespace zb
