#include "session/submit_chunks.h"

#include <cwchar>
#include <utility>

#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "product/request_status.h"
#include "session/import_cancellation.h"
#include "session/import_record.h"
#include "text/bstr_widener.h"
#include "text/com_error_description.h"
#include "text/owned_bstr.h"

namespace zb {

namespace {

// Without a stop the answer is read for the report alone: should memory run
// out for that, the import goes on as it always has.
std::optional<std::wstring> FindErrorStatusForReport(std::wstring_view answer) noexcept {
  try {
    return FindErrorStatus(answer);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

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
  ChunkerChunkSource chunks(chunker);
  SubmitChunks(std::move(ticket), service, chunks, chunkCodePage, progress, responses, statuses);
}

void SubmitChunks(SharedBstr ticket, SdkRequestService* service, RequestChunkSource& chunks,
                  UINT chunkCodePage, const ImportProgress& progress, std::wstring* responses,
                  ErrorStatuses statuses) {
  // Its own counted reference, so the service outlives the call whatever the caller holds.
  const ComPtr<SdkRequestService> held(service);
  const BstrWidener widener(chunkCodePage);
  ImportRecord* const record = progress.record;
  const bool stopsAtError = statuses == ErrorStatuses::StopAtError;
  // One request string, reused for every chunk: the product takes the
  // request as an in-parameter and leaves it ours, and a fresh string of a
  // few hundred kilobytes for each chunk costs more than the widening into
  // it.
  RequestChunkPieces chunk;
  OwnedBstr request;
  try {
    for (;;) {
      if (record) {
        record->Enter(ImportStep::Reading);
        record->NoteChunkStart(chunks.input().GetPosition());
      }
      const int32_t countBefore = chunks.GetCount();
      if (!chunks.ReadNextChunk(chunk)) break;
      StopIfCancelled();
      const int32_t elements = chunks.GetCount() - countBefore - (chunks.blockEnded() ? 1 : 0);
      if (record) record->Enter(ImportStep::Converting);
      if (chunk.wideBody.empty()) {
        widener.WidenInto(request, {chunk.header, chunk.body, chunk.trailer});
      } else {
        widener.WidenAroundInto(request, chunk.header, chunk.wideBody, chunk.trailer);
      }

      OwnedBstr response;
      if (record) {
        record->Enter(ImportStep::Submitting);
        record->ChunkSubmitted(elements);
      }
      ThrowIfFailed(held->SubmitRequest(ticket.get(), request.get(), response.put()), held.get(),
                    IID_SdkRequestService);
      if (stopsAtError || record) {
        const std::wstring_view answer(response.get() ? response.get() : L"",
                                       SysStringLen(response.get()));
        // One scan of the answer, which a stop needs anyway; only an answer
        // that refused something is read again, for the report.
        std::optional<std::wstring> refusal;
        if (stopsAtError) {
          refusal = FindErrorStatus(answer);
        } else {
          refusal = FindErrorStatusForReport(answer);
        }
        if (record)
          record->ReadAnswer(refusal ? answer : std::wstring_view(), elements, stopsAtError);
        if (stopsAtError && refusal) throw WideFailure{L"Internal error: " + *refusal};
      }
      if (responses && response.get()) responses->append(response.get());
      response.reset();

      if (progress.labelled()) {
        const int percent = static_cast<int>(chunks.input().GetPercentRead());
        const unsigned long count = static_cast<unsigned long>(chunks.GetCount());
        if (progress.callback) progress.callback(percent, count);
      }
    }
  } catch (const ComError& error) {
    if (record) record->ChunkRefusedWhole(error.hr());
    throw WideFailure{RefusedSubmissionMessage(error)};
  }
}

}  // namespace zb
