// Compiled, never linked: proves that the header widl makes from
// zentavo_sdk.idl agrees with the contract that the library is built
// against, src/product/desktop_sdk.h.
//   - The identifiers: static assertions below.
//   - Every operation's name, parameters and calling convention: each probe
//     overrides all of them with the contract's declarations, which does not
//     compile against a base that declares any of them otherwise.
//   - The vtable positions: the compiler's class dump of this file lists
//     every probe's vtable, and check_sdk_layout.cmake requires the same
//     order of operations for a probe of the contract and one of the
//     generated header.

#include <oaidl.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <rpc.h>
#include <rpcndr.h>
#include <windows.h>

// The generated declarations under names of their own, so that they stand
// beside the contract's; the identifiers as constants to compare.
#define SdkRequestService GeneratedSdkRequestService
#define DesktopApplication GeneratedDesktopApplication
#undef DEFINE_GUID
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  constexpr GUID Generated_##name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#include "zentavo_sdk.h"
#undef SdkRequestService
#undef DesktopApplication
#undef DEFINE_GUID

#include "product/desktop_sdk.h"
#include "sdk_type_library.h"

namespace {

constexpr bool SameGuid(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

static_assert(SameGuid(Generated_IID_SdkRequestService, IID_SdkRequestService),
              "the IDL's SdkRequestService has another IID than desktop_sdk.h");
static_assert(SameGuid(Generated_IID_DesktopApplication, IID_DesktopApplication),
              "the IDL's DesktopApplication has another IID than desktop_sdk.h");
static_assert(SameGuid(Generated_CLSID_SdkRequestServiceObject, CLSID_SdkRequestService),
              "the IDL's request service class has another CLSID than desktop_sdk.h");
static_assert(SameGuid(Generated_CLSID_DesktopApplicationObject, CLSID_DesktopApplication),
              "the IDL's automation class has another CLSID than desktop_sdk.h");
static_assert(SameGuid(Generated_LIBID_ZentavoSdk, zsim::kSdkTypeLibraryId),
              "the IDL's type library has another LIBID than sdk_type_library.h");

}  // namespace

// Declared in alphabetical order, so that no order of their own can hide a
// difference: the vtables follow the bases.
#define ZB_UNKNOWN_OPERATIONS                                                     \
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }                         \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return 0; } \
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

#define ZB_SERVICE_OPERATIONS                                                     \
  HRESULT STDMETHODCALLTYPE Connect(BSTR, BSTR) override { return 0; }            \
  HRESULT STDMETHODCALLTYPE Disconnect() override { return 0; }                   \
  HRESULT STDMETHODCALLTYPE GetVersionFirst(short*) override { return 0; }        \
  HRESULT STDMETHODCALLTYPE GetVersionSecond(short*) override { return 0; }       \
  HRESULT STDMETHODCALLTYPE GetVersionThird(short*) override { return 0; }        \
  HRESULT STDMETHODCALLTYPE Reserved11(short*) override { return 0; }             \
  HRESULT STDMETHODCALLTYPE Reserved8() override { return 0; }                    \
  HRESULT STDMETHODCALLTYPE StartSession(BSTR, int, BSTR*) override { return 0; } \
  HRESULT STDMETHODCALLTYPE StopSession(BSTR) override { return 0; }              \
  HRESULT STDMETHODCALLTYPE SubmitRequest(BSTR, BSTR, BSTR*) override { return 0; }

#define ZB_APPLICATION_OPERATIONS                                                    \
  HRESULT STDMETHODCALLTYPE MakeCompanyFile(BSTR, IUnknown**) override { return 0; } \
  HRESULT STDMETHODCALLTYPE Reserved10() override { return 0; }                      \
  HRESULT STDMETHODCALLTYPE Reserved11() override { return 0; }                      \
  HRESULT STDMETHODCALLTYPE Reserved3() override { return 0; }                       \
  HRESULT STDMETHODCALLTYPE Reserved4() override { return 0; }                       \
  HRESULT STDMETHODCALLTYPE Reserved5() override { return 0; }                       \
  HRESULT STDMETHODCALLTYPE Reserved6() override { return 0; }                       \
  HRESULT STDMETHODCALLTYPE Reserved7() override { return 0; }                       \
  HRESULT STDMETHODCALLTYPE Reserved8() override { return 0; }                       \
  HRESULT STDMETHODCALLTYPE Reserved9() override { return 0; }

struct ContractServiceProbe final : SdkRequestService {
  ZB_UNKNOWN_OPERATIONS
  ZB_SERVICE_OPERATIONS
};
struct GeneratedServiceProbe final : GeneratedSdkRequestService {
  ZB_UNKNOWN_OPERATIONS
  ZB_SERVICE_OPERATIONS
};
struct ContractApplicationProbe final : DesktopApplication {
  ZB_UNKNOWN_OPERATIONS
  ZB_APPLICATION_OPERATIONS
};
struct GeneratedApplicationProbe final : GeneratedDesktopApplication {
  ZB_UNKNOWN_OPERATIONS
  ZB_APPLICATION_OPERATIONS
};
