/*
 * Wraps request text held in memory as a chunker source and hands it to RunImport, once the
 * product's window is found.
 */
#include "session/text_import.h"

#include "platform/failures.h"
#include "product/presence_probe.h"
#include "segmentation/xml_wide_text_chunker_input.h"
#include "session/import_record.h"
#include "session/import_road.h"

namespace zb {

void ImportText(const ImportTerms& terms, const wchar_t* requestText,
                const ImportProgress& progress, wchar_t** responses) {
  // Precedes the window check, so the record is given the text even when that check throws.
  if (progress.record) progress.record->ReadsText(requestText);
  if (!IsZentavoWindowPresent()) throw NarrowFailure{"Zentavo is not running. Start Zentavo."};
  if (progress.record) progress.record->Enter(ImportStep::Opening);
  XmlWideTextChunkerInput source(requestText);
  RunImport(terms, source, progress, responses);
}

}  // namespace zb
