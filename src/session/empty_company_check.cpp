#include "session/empty_company_check.h"

#include <cstring>
#include <string>

#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "session/submit_chunks.h"
#include "text/tag_pattern.h"

namespace zb {

const char kAccountQueryDocument[] =
    "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' ><ZVXML>"
    "<ZVXMLMsgsRq onError = \"stopOnError\"><AccountQueryRq requestID = \"1\"></AccountQueryRq>"
    "</ZVXMLMsgsRq></ZVXML>";
static_assert(sizeof kAccountQueryDocument - 1 == 196, "the product expects this very query");

bool TagCountAtMost(const SharedBstr& ticket, SdkRequestService* service, const char* document,
                    const wchar_t* tag, int maximum) {
  // Its own counted reference, so the service outlives the call whatever the caller holds.
  const ComPtr<SdkRequestService> held(service);
  std::wstring responses;
  {
    XmlBufferChunkerInput source(document, static_cast<int32_t>(std::strlen(document)));
    XmlChunker chunker(source);
    chunker.ReadHeader();
    // The query is plain ASCII, the same bytes in every code page.
    SubmitChunks(ticket, held.get(), chunker, CP_ACP, kNoProgress, &responses);
  }
  return CountTags(tag, responses.c_str()) <= maximum;
}

void EnsureCompanyIsEmpty(const SharedBstr& ticket, SdkRequestService* service) {
  // Its own counted reference, so the service outlives the call whatever the caller holds.
  const ComPtr<SdkRequestService> held(service);
  if (!TagCountAtMost(ticket, held.get(), kAccountQueryDocument, L"AccountRet",
                      kMaximumAccountsOfNewCompany)) {
    throw NarrowFailure{"The company that is open in Zentavo is not a new, empty file."};
  }
}

}  // namespace zb
