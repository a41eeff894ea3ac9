#include "session/submit_chunks.h"

#include <cwchar>

#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "product/request_status.h"
#include "session/import_cancellation.h"
#include "text/bstr_widener.h"
#include "text/com_error_description.h"
#include "text/owned_bstr.h"

namespace zb {

std::wstring RefusedSubmissionMessage(const ComError& error) {
  const SharedBstr description = DescribeComError(error);
  if (description.length() > 0) {
    // Up to the first NUL, as a host would read it.
    return std::wstring(L"Internal error: ") + description.get();
  }
  wchar_t code[256];
  swprintf(code, sizeof code / sizeof code[0], L"%x", static_cast<unsigned>(error.hr()));
  return std::wstring(
             L"Internal error: Zentavo desktop edition returned an unspecified error while "
             L"processing the xml request.  (") +
         code + L")";
}

void SubmitChunks(SharedBstr ticket, SdkRequestService* service, XmlChunker& chunker,
                  UINT chunkCodePage, const ImportProgress& progress, std::wstring* responses,
                  ErrorStatuses statuses) {
  // Its own counted reference, so the service outlives the call whatever the caller holds.
  const ComPtr<SdkRequestService> held(service);
  const BstrWidener widener(chunkCodePage);
  try {
    while (std::optional<RequestChunk> chunk = chunker.GetNextChunk()) {
      StopIfCancelled();
      const SharedBstr request(widener.Widen({*chunk}));
      // Only one form of the chunk is kept while the product works on it.
      chunk.reset();

      OwnedBstr response;
      ThrowIfFailed(held->SubmitRequest(ticket.get(), request.get(), response.put()), held.get(),
                    IID_SdkRequestService);
      if (statuses == ErrorStatuses::kStopAtError) {
        const std::wstring_view answer(response.get() ? response.get() : L"",
                                       SysStringLen(response.get()));
        if (const std::optional<std::wstring> refusal = FindErrorStatus(answer)) {
          throw WideFailure{L"Internal error: " + *refusal};
        }
      }
      if (responses && response.get()) responses->append(response.get());
      response.reset();

      if (progress.labelled()) {
        const int percent = static_cast<int>(chunker.input().GetPercentRead());
        const unsigned long count = static_cast<unsigned long>(chunker.GetCount());
        if (progress.callback) progress.callback(percent, count);
      }
    }
  } catch (const ComError& error) {
    throw WideFailure{RefusedSubmissionMessage(error)};
  }
}

}  // namespace zb
