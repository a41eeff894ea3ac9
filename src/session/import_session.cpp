#include "session/import_session.h"

#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "product/request_status.h"
#include "product/service_creation.h"
#include "session/empty_company_check.h"
#include "session/submit_chunks.h"
#include "session/version_check.h"
#include "text/owned_bstr.h"

namespace zb {

ConnectionHolder::ConnectionHolder(SdkRequestService* service, const wchar_t* text1,
                                   const wchar_t* text2) {
  // A service may read the length prefix, so the texts go as real BSTRs.
  const OwnedBstr first = OwnedBstr::FromWide(text1);
  const OwnedBstr second = OwnedBstr::FromWide(text2);
  if (SUCCEEDED(service->Connect(first.get(), second.get()))) service_ = service;
}

ConnectionHolder::~ConnectionHolder() {
  if (service_) service_->Disconnect();
}

SessionHolder::SessionHolder(SdkRequestService* service) {
  // Null: the company that is open in the product.
  constexpr BSTR kOpenCompany = nullptr;
  constexpr int kOpenMode = 0;
  BSTR ticket = nullptr;
  if (FAILED(service->StartSession(kOpenCompany, kOpenMode, &ticket))) return;
  ticket_ = SharedBstr(ticket);
  if (ticket_.length() > 0) service_ = service;
}

SessionHolder::~SessionHolder() {
  if (service_) service_->StopSession(ticket_.get());
}

void ImportSession(const ImportTerms& terms, XmlChunker& chunker, UINT chunkCodePage,
                   const ImportProgress& progress) {
  // Declared in the order of making, so that the wind-down runs in reverse:
  // stop the session, disconnect, release the service.
  const ComPtr<SdkRequestService> service = CreateRequestService();
  if (!service) {
    throw NarrowFailure{
        "Zentavo must be installed and running on this computer.  The version that is currently "
        "installed does not have SDK support."};
  }
  if (!VersionAtLeast(service.get(), terms.required)) {
    throw NarrowFailure{
        "The version of Zentavo that is running is too old.  It does not have the required SDK "
        "functionality."};
  }
  const ConnectionHolder connection(service.get(), terms.connectText1, terms.connectText2);
  const SessionHolder session(service.get());

  EnsureCompanyIsEmpty(session.ticket(), service.get());
  // SubmitRequest succeeds even when the product stopped inside a chunk, as
  // a document that asks to stop on errors wants; only the response says so.
  const ErrorStatuses statuses =
      AsksToStopOnError(chunker.header()) ? ErrorStatuses::kStopAtError : ErrorStatuses::kIgnore;
  SubmitChunks(session.ticket(), service.get(), chunker, chunkCodePage, progress, nullptr,
               statuses);
}

}  // namespace zb
