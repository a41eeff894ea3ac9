#include "session/file_import.h"

#include <string_view>

#include "platform/failures.h"
#include "product/presence_probe.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_file_chunker_input.h"
#include "segmentation/xml_utf16_chunker_input.h"
#include "session/import_record.h"
#include "session/import_road.h"

namespace zb {

void ImportFile(const ImportTerms& terms, const wchar_t* requestPath,
                const ImportProgress& progress, wchar_t** responses) {
  if (progress.record) progress.record->ReadsFile(requestPath);
  if (!IsZentavoWindowPresent()) {
    throw NarrowFailure{"Zentavo is not running. Start Zentavo and try again."};
  }
  // Both passes read through this one open file, which nobody else may
  // change meanwhile.
  if (progress.record) progress.record->Enter(ImportStep::Opening);
  XmlFileChunkerInput file(requestPath);
  // The mark and the declaration stand at the start, in the first window.
  const std::string_view start = file.PeekWindow();
  RequestEncodingChoice encoding =
      ChooseRequestEncoding(start.data(), static_cast<int32_t>(start.size()));
  if (encoding.form == RequestEncodingForm::Refused) {
    if (progress.record) progress.record->Enter(ImportStep::Converting);
    throw NarrowFailure{encoding.refusal};
  }
  // A code page that this computer lacks would give the product no text at
  // all; the file is then read as one whose label is not known.
  if (encoding.reason == RequestEncodingReason::Declared && !IsValidCodePage(encoding.codePage)) {
    TreatAsUnknownLabel(encoding);
  }
  // The mark is no part of the document and must not open every chunk.
  file.Skip(encoding.markLength);
  if (encoding.form == RequestEncodingForm::CodePage) {
    RunImport(terms, file, &encoding, progress, responses);
    return;
  }
  XmlUtf16ChunkerInput text(file, encoding.form == RequestEncodingForm::Utf16BigEndian);
  RunImport(terms, text, &encoding, progress, responses);
}

}  // namespace zb
