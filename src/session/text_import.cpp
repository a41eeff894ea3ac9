#include "session/text_import.h"

#include <cstring>
#include <string>

#include "platform/failures.h"
#include "product/presence_probe.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "session/import_session.h"
#include "text/wide_to_narrow_buffer.h"

namespace zb {

void ImportText(const RequiredVersion& required, const wchar_t* connectText1,
                const wchar_t* connectText2, const wchar_t* requestText,
                const wchar_t* progressLabel, wchar_t** responses) {
  if (!IsZentavoWindowPresent()) throw NarrowFailure{"Zentavo is not running. Start Zentavo."};
  std::wstring responseAccumulator;
  {
    // UTF-8 rather than the ANSI code page, which lacks most characters: the
    // chunker's landmarks are ASCII, and each chunk goes back to UTF-16 whole.
    const NarrowBuffer document = WideToUtf8Buffer(requestText);
    XmlBufferChunkerInput source(document.get(), static_cast<int32_t>(std::strlen(document.get())));
    XmlChunker chunker(source);
    chunker.ReadHeader();
    ImportSession(required, connectText1, connectText2, chunker, CP_UTF8, progressLabel, nullptr,
                  responseAccumulator);
  }
  HandOverResponses(responseAccumulator, responses);
}

}  // namespace zb
