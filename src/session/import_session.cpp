#include "session/import_session.h"

#include <optional>

#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "product/request_status.h"
#include "product/service_creation.h"
#include "session/empty_company_check.h"
#include "session/import_cancellation.h"
#include "session/import_record.h"
#include "session/submit_chunks.h"
#include "session/version_check.h"
#include "text/owned_bstr.h"

namespace zb {

namespace {

// The error information of a failure that the session ignores must not stay
// on the thread: a later failure that sets none would be described with it,
// and the host would find it there after the call.
void DiscardErrorInfo() { SetErrorInfo(0, nullptr); }

}  // namespace

ConnectionHolder::ConnectionHolder(SdkRequestService* service, const wchar_t* text1,
                                   const wchar_t* text2) {
  // A service may read the length prefix, so the texts go as real BSTRs.
  const OwnedBstr first = MakeBstr(text1);
  const OwnedBstr second = MakeBstr(text2);
  if (FAILED(service->Connect(first.get(), second.get()))) {
    DiscardErrorInfo();
    return;
  }
  service_ = service;
}

ConnectionHolder::~ConnectionHolder() {
  if (service_ && FAILED(service_->Disconnect())) DiscardErrorInfo();
}

SessionHolder::SessionHolder(SdkRequestService* service) {
  // Null: the company that is open in the product.
  constexpr BSTR kOpenCompany = nullptr;
  constexpr int kOpenMode = 0;
  OwnedBstr ticket;
  if (FAILED(service->StartSession(kOpenCompany, kOpenMode, ticket.put()))) {
    DiscardErrorInfo();
    return;
  }
  if (SysStringLen(ticket.get()) == 0) {
    ticket_ = SharedBstr(ticket.release());
    return;
  }
  // The product's session is open from here on. Sharing the ticket takes
  // memory; should that fail, the ticket stays with |ticket| and the session
  // is stopped with it before the failure leaves: no destructor runs for
  // this holder then.
  try {
    ticket_ = SharedBstr::TakeOver(ticket);
  } catch (...) {
    if (FAILED(service->StopSession(ticket.get()))) DiscardErrorInfo();
    throw;
  }
  service_ = service;
}

SessionHolder::~SessionHolder() {
  if (service_ && FAILED(service_->StopSession(ticket_.get()))) DiscardErrorInfo();
}

namespace {

void RunSession(const ImportTerms& terms, RequestChunkSource& chunks, UINT chunkCodePage,
                const ImportProgress& progress) {
  StopIfCancelled();
  if (progress.record) progress.record->Enter(ImportStep::Session);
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
  StopIfCancelled();
  const SessionHolder session(service.get());
  StopIfCancelled();

  if (progress.record) progress.record->Enter(ImportStep::CompanyCheck);
  EnsureCompanyIsEmpty(session.ticket(), service.get());
  // SubmitRequest succeeds even when the product stopped inside a chunk, as
  // a document that asks to stop on errors wants; only the response says so.
  const ErrorStatuses statuses =
      AsksToStopOnError(chunks.header()) ? ErrorStatuses::StopAtError : ErrorStatuses::Ignore;
  SubmitChunks(session.ticket(), service.get(), chunks, chunkCodePage, progress, nullptr, statuses);
}

}  // namespace

void ImportSession(const ImportTerms& terms, RequestChunkSource& chunks, UINT chunkCodePage,
                   const ImportProgress& progress) {
  // The export registers the import before it looks for the product; an
  // import run without it is registered here.
  std::optional<CancellableImport> cancellable;
  if (!IsCancellable()) cancellable.emplace();
  try {
    RunSession(terms, chunks, chunkCodePage, progress);
  } catch (...) {
    // The session is wound down by now. A product call that the cancel ended
    // fails in a way of its own, but what ended the import is the cancel.
    StopIfCancelled();
    throw;
  }
}

}  // namespace zb
