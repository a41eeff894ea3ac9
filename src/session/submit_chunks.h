#pragma once

// Feeds every chunk a chunker yields into the product, one at a time, within
// a started SDK session.

#include <string>

#include "ZentavoBridge.h"
#include "platform/failures.h"
#include "product/desktop_sdk.h"
#include "segmentation/xml_chunker.h"
#include "text/shared_bstr.h"

namespace zb {

// Submits the chunks of |chunker| (header already read) with |ticket|, which
// is passed as it is, null or empty included. Each chunk is decoded from
// |chunkCodePage| into the request's UTF-16 text. With |collectResponses| the
// response texts are appended to |responseAccumulator| in chunk order. After
// each chunk, when |progressLabel| is non-empty and |progress| is given, the
// source's percent read and the chunker's count go to |progress|.
//
// A refused submission leaves as WideFailure (RefusedSubmissionMessage);
// failures of the chunker, its source and the conversion pass unchanged.
// Chunks submitted before a failure stay submitted.
void SubmitChunks(SharedBstr ticket, SdkRequestService* service, XmlChunker& chunker,
                  UINT chunkCodePage, const wchar_t* progressLabel, bool collectResponses,
                  ProgressCallback progress, std::wstring& responseAccumulator);

// "Internal error: " and what the service said about |error|, or, when it
// said nothing, the unspecified-error text with the HRESULT in hexadecimal.
std::wstring RefusedSubmissionMessage(const ComError& error);

}  // namespace zb
