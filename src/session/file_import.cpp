#include "session/file_import.h"

#include <string_view>

#include "platform/failures.h"
#include "product/presence_probe.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_file_chunker_input.h"
#include "session/import_record.h"
#include "session/import_road.h"

namespace zb {

namespace {

// Steps over the file's byte order mark, which is no part of the document
// and must not open every chunk, and tells the code page of its chunks.
UINT SkipEncodingMark(XmlFileChunkerInput& source) {
  // The mark and the declaration stand at the start, in the first window.
  const std::string_view start = source.PeekWindow();
  const RequestEncodingInfo encoding =
      DetectRequestEncoding(start.data(), static_cast<int32_t>(start.size()));
  source.Skip(encoding.markLength);
  return encoding.encoding == RequestEncoding::Utf8 ? CP_UTF8 : CP_ACP;
}

}  // namespace

void ImportFile(const ImportTerms& terms, const wchar_t* requestPath,
                const ImportProgress& progress, wchar_t** responses) {
  if (progress.record) progress.record->ReadsFile(requestPath);
  if (!IsZentavoWindowPresent()) {
    throw NarrowFailure{"Zentavo is not running. Start Zentavo and try again."};
  }
  if (progress.record) progress.record->Enter(ImportStep::kOpening);
  XmlFileChunkerInput source(requestPath);
  const UINT codePage = SkipEncodingMark(source);
  RunImport(terms, source, codePage, progress, responses);
}

}  // namespace zb
