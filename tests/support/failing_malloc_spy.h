#pragma once

// Makes the COM task allocator, and with it the system string allocator,
// fail on demand while the spy is registered: the way to run a BSTR
// allocation out of memory. The string allocator keeps a cache of freed
// strings unless the process runs with OANOCACHE=1 set, so tests that use the
// spy set it in their environment.

#include <objbase.h>

namespace zb_test {

class FailingMallocSpy : public IMallocSpy {
 public:
  FailingMallocSpy() { registered_ = SUCCEEDED(CoRegisterMallocSpy(this)); }
  FailingMallocSpy(const FailingMallocSpy&) = delete;
  FailingMallocSpy& operator=(const FailingMallocSpy&) = delete;
  ~FailingMallocSpy() {
    failing_ = false;
    if (registered_) CoRevokeMallocSpy();
  }

  bool registered() const { return registered_; }
  // While on, every allocation fails (what was allocated is dropped: a test
  // process may lose those few bytes).
  void SetFailing(bool failing) { failing_ = failing; }
  int failures() const { return failures_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack; COM's references do not own it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override {
    if (!failing_) return actual;
    ++failures_;
    return nullptr;
  }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override { return request; }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override {
    *actual = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  bool registered_ = false;
  bool failing_ = false;
  int failures_ = 0;
};

}  // namespace zb_test
