#pragma once

// The product's SDK as the library reaches it: two COM interfaces and their
// identifiers. This header depends on Windows headers alone, so that the
// product's simulator and anyone's test double can implement it.
//
// WARNING: the position of every operation in these vtables is the product's
// ABI. Operations the library never calls are kept as placeholders so that
// every later operation stays where it is. Never reorder, insert or remove.

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

// Window class of the product's main window; it counts as running while one
// exists (any title).
inline constexpr char kZentavoMainWindowClass[] = "KoruFrame";

// Programmatic identifier of the automation object, registered below
// HKEY_CLASSES_ROOT with "CurVer" and, under the current version's
// identifier, "CLSID".
inline constexpr char kZentavoAutomationProgId[] = "Zentavo.Application";

// Both objects are created with CLSCTX_ALL (in-process server and handler,
// local and remote server): wherever the product chose to register them.
static_assert(CLSCTX_ALL == 23, "the product has always been asked in every server context");

// {578D3B30-8CFF-43D0-842E-E19738F2B253}
inline constexpr CLSID CLSID_SdkRequestService = {
    0x578d3b30, 0x8cff, 0x43d0, {0x84, 0x2e, 0xe1, 0x97, 0x38, 0xf2, 0xb2, 0x53}};
// {9382B33C-0671-4951-A6F1-ED39B12CDD63}
inline constexpr IID IID_SdkRequestService = {
    0x9382b33c, 0x0671, 0x4951, {0xa6, 0xf1, 0xed, 0x39, 0xb1, 0x2c, 0xdd, 0x63}};
// {0DDC58CA-0AD9-4518-B1D8-FF1BC0B7BEE1}
inline constexpr IID IID_DesktopApplication = {
    0x0ddc58ca, 0x0ad9, 0x4518, {0xb1, 0xd8, 0xff, 0x1b, 0xc0, 0xb7, 0xbe, 0xe1}};
// The automation class that "Zentavo.Application" resolves to.
// {17D62A0C-C64F-486C-A1BB-24A6E4230765}
inline constexpr CLSID CLSID_DesktopApplication = {
    0x17d62a0c, 0xc64f, 0x486c, {0xa1, 0xbb, 0x24, 0xa6, 0xe4, 0x23, 0x07, 0x65}};

// The response to a request document: a ZVXML document whose response
// elements each carry three attributes, statusCode (a number),
// statusSeverity ("Info", "Warn" or "Error") and statusMessage (the
// product's own words). Under onError="stopOnError" in the request block's
// start tag, the product stops at the first request it refuses and leaves
// the rest of that document unprocessed, while SubmitRequest still succeeds:
// only the response tells.
inline constexpr wchar_t kStatusCodeAttribute[] = L"statusCode";
inline constexpr wchar_t kStatusSeverityAttribute[] = L"statusSeverity";
inline constexpr wchar_t kStatusMessageAttribute[] = L"statusMessage";
inline constexpr wchar_t kStatusSeverityInfo[] = L"Info";
inline constexpr wchar_t kStatusSeverityWarn[] = L"Warn";
inline constexpr wchar_t kStatusSeverityError[] = L"Error";

// COM interfaces end with Release, never with delete: a virtual destructor
// would add a slot to the vtable, whose layout is the product's contract.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Takes ZVXML request documents within an SDK session.
struct SdkRequestService : public IUnknown {
  // 3. Processes one request document; |response| receives a new BSTR that
  //    the caller frees.
  virtual HRESULT STDMETHODCALLTYPE SubmitRequest(BSTR ticket, BSTR request, BSTR* response) = 0;
  // 4. Success obliges a later Disconnect.
  virtual HRESULT STDMETHODCALLTYPE Connect(BSTR text1, BSTR text2) = 0;
  // 5.
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  // 6. |companyFile| null means the company open in the product. A non-empty
  //    |ticket| means an open session; the caller frees it.
  virtual HRESULT STDMETHODCALLTYPE StartSession(BSTR companyFile, int mode, BSTR* ticket) = 0;
  // 7.
  virtual HRESULT STDMETHODCALLTYPE StopSession(BSTR ticket) = 0;
  // 8. Never called by the library.
  virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
  // 9, 10.
  virtual HRESULT STDMETHODCALLTYPE GetVersionFirst(short* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVersionSecond(short* value) = 0;
  // 11. Never called by the library.
  virtual HRESULT STDMETHODCALLTYPE Reserved11(short* value) = 0;
  // 12. The third version component.
  virtual HRESULT STDMETHODCALLTYPE GetVersionThird(short* value) = 0;
};

// The product's automation object.
struct DesktopApplication : public IUnknown {
  // 3 to 11. Never called by the library.
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
  // 12. Creates a company file at |path| and opens it as the new, empty
  //     company. |created| receives an object that the caller releases.
  virtual HRESULT STDMETHODCALLTYPE MakeCompanyFile(BSTR path, IUnknown** created) = 0;
};

#pragma GCC diagnostic pop
