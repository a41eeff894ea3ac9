#include "session/text_import.h"

#include <cstring>

#include "platform/failures.h"
#include "product/presence_probe.h"
#include "segmentation/xml_chunker_input.h"
#include "session/import_road.h"
#include "text/wide_to_narrow_buffer.h"

namespace zb {

void ImportText(const ImportTerms& terms, const wchar_t* requestText,
                const ImportProgress& progress, wchar_t** responses) {
  if (!IsZentavoWindowPresent()) throw NarrowFailure{"Zentavo is not running. Start Zentavo."};
  // UTF-8 rather than the ANSI code page, which lacks most characters: the
  // chunker's landmarks are ASCII, and each chunk goes back to UTF-16 whole.
  const NarrowBuffer document = WideToUtf8Buffer(requestText);
  XmlBufferChunkerInput source(document.get(), static_cast<int32_t>(std::strlen(document.get())));
  RunImport(terms, source, CP_UTF8, progress, responses);
}

}  // namespace zb
