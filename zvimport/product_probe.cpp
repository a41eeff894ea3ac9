/*
 * Asks the running product and the DLL what an import would meet, and hands back plain findings
 * without judging them. The product probe goes from the main window to a request service, its
 * version and the account count, and each step needs the ones before it. A failed step ends the
 * probe early and leaves the remaining fields at their defaults, which is how the reader of the
 * findings knows where it stopped. The library probe is separate and needs no running product.
 */
#include "product_probe.h"

#include <windows.h>

#include "bridge_library.h"
#include "file_version.h"
#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"
#include "product/presence_probe.h"
#include "product/service_creation.h"
#include "session/empty_company_check.h"
#include "session/import_session.h"
#include "text/owned_bstr.h"
#include "text/tag_pattern.h"

namespace zvimport {

namespace {

// Read in order, most significant first, like the library's own check.
bool AtLeast(const std::array<short, 3>& version, const std::array<short, 3>& required) {
  // The first part that differs decides: 13.0.0 satisfies 12.5.0 because 13 exceeds 12, and the
  // smaller second part is not looked at. Equal versions run through the loop and are enough.
  for (size_t i = 0; i < version.size(); ++i) {
    if (version[i] != required[i]) return version[i] > required[i];
  }
  return true;
}

std::optional<int64_t> CountAccounts(SdkRequestService* service,
                                     const std::optional<std::wstring>& connectText1,
                                     const std::optional<std::wstring>& connectText2) {
  // The library's own holders: connected and in a session exactly as an
  // import is, and wound down in the same order.
  const zb::ConnectionHolder connection(service, connectText1 ? connectText1->c_str() : nullptr,
                                        connectText2 ? connectText2->c_str() : nullptr);
  // Declared after the connection so that it is destroyed before it: the session ends while the
  // connection is still open.
  const zb::SessionHolder session(service);
  const zb::OwnedBstr query = zb::MakeBstrFromNarrow(zb::kAccountQueryDocument);
  zb::OwnedBstr response;
  if (FAILED(service->SubmitRequest(session.ticket().get(), query.get(), response.put()))) {
    return std::nullopt;
  }
  // A call that succeeds may still leave the response null, so an empty string stands in for the
  // null pointer.
  return zb::CountTags(L"AccountRet", response.get() ? response.get() : L"");
}

}  // namespace

ProductFindings ProbeProduct(const std::array<short, 3>& required,
                             const std::optional<std::wstring>& connectText1,
                             const std::optional<std::wstring>& connectText2) {
  ProductFindings findings;
  // Set before the first early return, so the limit is right even when nothing else could be found
  // out.
  findings.accountsAllowed = zb::kMaximumAccountsOfNewCompany;
  findings.running = zb::IsZentavoWindowPresent();
  if (!findings.running) return findings;
  const zb::ComPtr<SdkRequestService> service = zb::CreateRequestService();
  if (!service) return findings;
  findings.serviceMade = true;
  std::array<short, 3> version{};
  // All three parts must be read. If one fails, the version stays empty and versionEnough false,
  // so no half-read version is shown, and the accounts are not counted.
  if (FAILED(service->GetVersionFirst(&version[0])) ||
      FAILED(service->GetVersionSecond(&version[1])) ||
      FAILED(service->GetVersionThird(&version[2]))) {
    return findings;
  }
  findings.version = VersionText(version[0], version[1], version[2]);
  findings.versionEnough = AtLeast(version, required);
  try {
    findings.accounts = CountAccounts(service.get(), connectText1, connectText2);
  } catch (...) {
    // The library's holders fail only for want of memory; the count then
    // stays unknown, which the report says.
  }
  return findings;
}

LibraryFindings ProbeLibrary(const std::wstring& path) {
  LibraryFindings findings;
  const BridgeLibrary library(path, kAllExports);
  findings.usable = library.ok();
  findings.error = library.error();
  // A module can be loaded and still be unusable, for instance when an export is missing. The path
  // it was really loaded from is then still reported, and the file version is read from that same
  // file.
  findings.path = library.module() ? library.LoadedPath() : path;
  findings.fileVersion = FileVersionOf(findings.path);
  return findings;
}

}  // namespace zvimport
