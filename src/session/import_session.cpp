#include "session/import_session.h"

#include "platform/com_ptr.h"
#include "platform/memory_exception.h"
#include "product/service_creation.h"
#include "session/empty_company_check.h"
#include "session/submit_chunks.h"
#include "session/version_check.h"
#include "text/owned_bstr.h"
#include "text/thrown_messages.h"

namespace zb {

ConnectionHolder::ConnectionHolder(SdkRequestService* service, const wchar_t* text1,
                                   const wchar_t* text2) {
  // A service may read the length prefix, so the texts go as real BSTRs.
  const OwnedBstr first = MakeBstr(text1);
  const OwnedBstr second = MakeBstr(text2);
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

void ImportSession(const RequiredVersion& required, const wchar_t* connectText1,
                   const wchar_t* connectText2, XmlChunker& chunker, UINT chunkCodePage,
                   const wchar_t* progressLabel, ProgressCallback progress,
                   std::wstring& responseAccumulator) {
  // Declared in the order of making, so that the wind-down runs in reverse:
  // stop the session, disconnect, release the service.
  const ComPtr<SdkRequestService> service = CreateRequestService();
  if (!service) {
    throw NarrowMessage{
        "Zentavo must be installed and running on this computer.  The version that is currently "
        "installed does not have SDK support."};
  }
  if (!VersionAtLeast(service.get(), required)) {
    throw NarrowMessage{
        "The version of Zentavo that is running is too old.  It does not have the required SDK "
        "functionality."};
  }
  const ConnectionHolder connection(service.get(), connectText1, connectText2);
  const SessionHolder session(service.get());

  EnsureCompanyIsEmpty(session.ticket(), service.get());
  SubmitChunks(session.ticket(), service.get(), chunker, chunkCodePage, progressLabel, false,
               progress, responseAccumulator);
}

void HandOverResponses(const std::wstring& responses, wchar_t** slot) {
  if (!slot) return;
  BSTR text = SysAllocString(responses.c_str());
  if (!text) ThrowMemoryException();
  *slot = text;
}

}  // namespace zb
