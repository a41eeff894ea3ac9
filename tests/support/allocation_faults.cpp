#include "support/allocation_faults.h"

#include <objbase.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

namespace zb_test {

namespace {

// Set while the fault machinery itself runs on a thread, so that what it
// allocates is neither counted nor failed. Windows' own thread storage: the
// runtime's thread_local may allocate on first use, from inside malloc.
DWORD g_insideSlot = TLS_OUT_OF_INDEXES;

class Inside {
 public:
  Inside() : outermost_(TlsGetValue(g_insideSlot) == nullptr) {
    if (outermost_) TlsSetValue(g_insideSlot, reinterpret_cast<void*>(1));
  }
  ~Inside() {
    if (outermost_) TlsSetValue(g_insideSlot, nullptr);
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
  bool outermost() const { return outermost_; }

 private:
  bool outermost_;
};

// The instance once made; the allocator hooks ask nothing before.
zb_test::AllocationFaults* g_faults = nullptr;

// COM calls the spy with its own lock held, so the set needs none.
std::set<void*>& LiveBlocks() {
  static std::set<void*>* blocks = new std::set<void*>();
  return *blocks;
}

class FailingSpy final : public IMallocSpy {
 public:
  explicit FailingSpy(AllocationFaults& faults) : faults_(faults) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives as long as the program; COM's references do not own it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // Answering 0 makes the allocation fail without making a block.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override {
    return faults_.TakeAllocation(true) ? 0 : size;
  }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override {
    if (actual) {
      const Inside inside;
      LiveBlocks().insert(actual);
    }
    return actual;
  }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    const Inside inside;
    LiveBlocks().erase(request);
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override {
    *actual = request;
    if (size > 0 && faults_.TakeAllocation(true)) return 0;
    const Inside inside;
    LiveBlocks().erase(request);
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override {
    if (actual) {
      const Inside inside;
      LiveBlocks().insert(actual);
    }
    return actual;
  }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  AllocationFaults& faults_;
};

// A module's heap imports, bound to the count: what each pointed to before,
// so that an allocation that is not failed is made as it would have been.
using ModuleMalloc = void*(__cdecl*)(size_t);
using ModuleCalloc = void*(__cdecl*)(size_t, size_t);
using ModuleRealloc = void*(__cdecl*)(void*, size_t);
using ModuleStrdup = char*(__cdecl*)(const char*);
ModuleMalloc g_moduleMalloc = nullptr;
ModuleCalloc g_moduleCalloc = nullptr;
ModuleRealloc g_moduleRealloc = nullptr;
ModuleStrdup g_moduleStrdup = nullptr;

void* __cdecl CountedModuleMalloc(size_t size) {
  if (g_faults && g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return g_moduleMalloc(size);
}

void* __cdecl CountedModuleCalloc(size_t count, size_t size) {
  if (g_faults && g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return g_moduleCalloc(count, size);
}

void* __cdecl CountedModuleRealloc(void* block, size_t size) {
  if (size > 0 && g_faults && g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return g_moduleRealloc(block, size);
}

char* __cdecl CountedModuleStrdup(const char* text) {
  if (g_faults && g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return g_moduleStrdup(text);
}

// Points the import slot |slot| at |replacement|, keeping what it held in
// |original|.
template <typename Function>
void Rebind(void* slot, Function replacement, Function& original) {
  auto* entry = static_cast<Function*>(slot);
  DWORD previous = 0;
  if (!VirtualProtect(entry, sizeof(Function), PAGE_READWRITE, &previous)) return;
  if (*entry != replacement) {
    original = *entry;
    *entry = replacement;
  }
  VirtualProtect(entry, sizeof(Function), previous, &previous);
}

}  // namespace

bool AllocationFaults::FailHeapOf(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  unsigned bound = 0;
  for (auto* library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "msvcrt.dll") != 0) continue;
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      void* slot = &slots->u1.Function;
      if (std::strcmp(name, "malloc") == 0) {
        Rebind(slot, &CountedModuleMalloc, g_moduleMalloc);
      } else if (std::strcmp(name, "calloc") == 0) {
        Rebind(slot, &CountedModuleCalloc, g_moduleCalloc);
      } else if (std::strcmp(name, "realloc") == 0) {
        Rebind(slot, &CountedModuleRealloc, g_moduleRealloc);
      } else if (std::strcmp(name, "_strdup") == 0) {
        Rebind(slot, &CountedModuleStrdup, g_moduleStrdup);
      } else {
        continue;
      }
      ++bound;
    }
  }
  return bound > 0;
}

AllocationFaults& AllocationFaults::Instance() {
  // Never destroyed: COM may call the spy until the program ends.
  static AllocationFaults* instance = g_faults = new AllocationFaults();
  return *instance;
}

AllocationFaults::AllocationFaults() {
  g_insideSlot = TlsAlloc();
  static FailingSpy* spy = new FailingSpy(*this);
  registered_ = g_insideSlot != TLS_OUT_OF_INDEXES && SUCCEEDED(CoRegisterMallocSpy(spy));
}

void AllocationFaults::Arm(unsigned failAt, bool failingOn, int (*spared)(), Counting counting) {
  failAt_ = failAt;
  failingOn_ = failingOn;
  spared_ = spared;
  counting_ = counting;
  counted_ = 0;
  failures_ = 0;
  armedThread_ = GetCurrentThreadId();
}

void AllocationFaults::Disarm() { armedThread_ = 0; }

size_t AllocationFaults::live_task_blocks() const { return LiveBlocks().size(); }

bool AllocationFaults::TakeAllocation(bool taskAllocator) {
  if (armedThread_ == 0 || armedThread_ != GetCurrentThreadId()) return false;
  if (counting_ == Counting::TaskAllocatorOnly && !taskAllocator) return false;
  // The code under test may read the last error after an allocation.
  const DWORD lastError = GetLastError();
  const struct Restore {
    DWORD error;
    ~Restore() { SetLastError(error); }
  } restore{lastError};
  const Inside inside;
  if (!inside.outermost()) return false;
  if (spared_ && spared_() > 0) return false;
  ++counted_;
  if (failAt_ == 0 || counted_ < failAt_ || (counted_ > failAt_ && !failingOn_)) return false;
  ++failures_;
  return true;
}

}  // namespace zb_test

// Every malloc, calloc and realloc of the program's own code, the C++
// runtime's operator new included, comes here.
extern "C" {

void* __wrap_malloc(size_t size) {
  if (zb_test::g_faults && zb_test::g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
  if (zb_test::g_faults && zb_test::g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
  if (size > 0 && zb_test::g_faults && zb_test::g_faults->TakeAllocation(false)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_realloc(block, size);
}

}  // extern "C"
