#pragma once

// An IErrorInfo that counts its references and answers GetDescription with a
// string the test chose, so tests can see who holds it and whether the text
// was copied.

#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

namespace zb::testing {

class CountingErrorInfo final : public IErrorInfo {
 public:
  // |description| is handed out as is (not copied) by GetDescription;
  // |descriptionResult| is what GetDescription answers.
  explicit CountingErrorInfo(BSTR description = nullptr, HRESULT descriptionResult = S_OK)
      : description_(description), descriptionResult_(descriptionResult) {}

  ULONG references() const { return references_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IErrorInfo)) {
      *out = static_cast<IErrorInfo*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The object lives on the test's stack; the count only reports.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
    *guid = GUID_NULL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override {
    *source = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
    if (FAILED(descriptionResult_)) {
      *description = nullptr;
      return descriptionResult_;
    }
    *description = description_;
    return descriptionResult_;
  }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override {
    *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* context) override {
    *context = 0;
    return S_OK;
  }

 private:
  ULONG references_ = 1;
  BSTR description_;
  HRESULT descriptionResult_;
};

}  // namespace zb::testing
