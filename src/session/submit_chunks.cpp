#include "session/submit_chunks.h"

#include <cwchar>

#include "platform/com_ptr.h"
#include "text/bstr_widener.h"
#include "text/com_error_description.h"
#include "text/owned_bstr.h"
#include "text/thrown_messages.h"

namespace zb {

namespace {

bool ReportsProgress(const wchar_t* progressLabel) {
  return progressLabel != nullptr && progressLabel[0] != L'\0';
}

}  // namespace

std::wstring RefusedSubmissionMessage(const ComError& error) {
  const SharedBstr description = DescribeComError(error);
  if (description.length() > 0) {
    // Up to the first NUL, as a host would read it.
    return std::wstring(L"Internal error: ") + description.get();
  }
  wchar_t code[256];
  swprintf(code, sizeof code / sizeof code[0], L"%x", static_cast<unsigned>(error.Error()));
  return std::wstring(
             L"Internal error: Zentavo desktop edition returned an unspecified error while "
             L"processing the xml request.  (") +
         code + L")";
}

void SubmitChunks(SharedBstr ticket, SdkRequestService* service, XmlChunker& chunker,
                  UINT chunkCodePage, const wchar_t* progressLabel, bool collectResponses,
                  ProgressCallback progress, std::wstring& responseAccumulator) {
  const ComPtr<SdkRequestService> held(service);
  const BstrWidener widener(chunkCodePage);
  try {
    while (std::optional<RequestChunk> chunk = chunker.GetNextChunk()) {
      const SharedBstr request(widener.Widen({*chunk}));
      // Only one form of the chunk is kept while the product works on it.
      chunk.reset();

      OwnedBstr response;
      const HRESULT hr = held->SubmitRequest(ticket.get(), request.get(), response.Receive());
      if (FAILED(hr)) ThrowServiceError(hr, held.get(), IID_SdkRequestService);
      if (collectResponses && response.get()) responseAccumulator.append(response.get());
      response = OwnedBstr();

      if (ReportsProgress(progressLabel)) {
        const int percent = static_cast<int>(chunker.input().GetPercentRead());
        const unsigned long count = static_cast<unsigned long>(chunker.GetCount());
        if (progress) progress(percent, count);
      }
    }
  } catch (const ComError& error) {
    throw WideMessage{RefusedSubmissionMessage(error)};
  }
}

}  // namespace zb
