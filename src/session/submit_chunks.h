#pragma once

// Feeds every chunk a chunker yields into the product, one at a time, within
// a started SDK session.

#include <string>

#include "platform/failures.h"
#include "product/desktop_sdk.h"
#include "segmentation/request_chunk_source.h"
#include "segmentation/xml_chunker.h"
#include "session/import_progress.h"
#include "text/shared_bstr.h"

namespace zb {

// Submits the chunks of |chunks| (header already read) with |ticket|, which
// is passed as it is, null or empty included. Each chunk is decoded from
// |chunkCodePage| into the request's UTF-16 text; a body that the source
// hands out in UTF-16 goes in as it is. When |responses| is given,
// the response texts are appended to it in chunk order; null collects
// nothing. After each chunk, when |progress| is labelled and has a callback,
// the source's percent read and the chunker's count go to that callback.
//
// A refused submission leaves as WideFailure (RefusedSubmissionMessage);
// failures of the chunker, its source and the conversion pass unchanged.
// Chunks submitted before a failure stay submitted.
//
// With |statuses| at StopAtError, each response is read: a response element
// whose statusSeverity is "Error" means the product stopped inside that
// chunk, as the document asked it to, and ends the run as a refused
// submission does (WideFailure with "Internal error: " and the product's
// statusMessage), before that chunk's progress and before the next chunk.
enum class ErrorStatuses { Ignore, StopAtError };
void SubmitChunks(SharedBstr ticket, SdkRequestService* service, RequestChunkSource& chunks,
                  UINT chunkCodePage, const ImportProgress& progress, std::wstring* responses,
                  ErrorStatuses statuses = ErrorStatuses::Ignore);
// The same for the chunks of |chunker| itself.
void SubmitChunks(SharedBstr ticket, SdkRequestService* service, XmlChunker& chunker,
                  UINT chunkCodePage, const ImportProgress& progress, std::wstring* responses,
                  ErrorStatuses statuses = ErrorStatuses::Ignore);

// "Internal error: " and what the service said about |error|, or, when it
// said nothing, the unspecified-error text with the HRESULT in hexadecimal.
std::wstring RefusedSubmissionMessage(const ComError& error);

}  // namespace zb
