#include "session/file_import.h"

#include <string>

#include "platform/failures.h"
#include "product/presence_probe.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_file_chunker_input.h"
#include "session/import_session.h"

namespace zb {

void ImportFile(const RequiredVersion& required, const wchar_t* connectText1,
                const wchar_t* connectText2, const wchar_t* requestPath,
                const wchar_t* progressLabel, ProgressCallback progress, wchar_t** responses) {
  if (!IsZentavoWindowPresent()) {
    throw NarrowFailure{"Zentavo is not running. Start Zentavo and try again."};
  }
  std::wstring responseAccumulator;
  {
    XmlFileChunkerInput source(requestPath);
    const RequestEncodingInfo encoding = DetectRequestEncoding(source.Data(), source.Size());
    // The mark is no part of the document: it must not open every chunk.
    source.Skip(encoding.markLength);
    const UINT chunkCodePage = encoding.encoding == RequestEncoding::Utf8 ? CP_UTF8 : CP_ACP;

    XmlChunker chunker(source);
    chunker.ReadHeader();
    ImportSession(required, connectText1, connectText2, chunker, chunkCodePage, progressLabel,
                  progress, responseAccumulator);
  }
  HandOverResponses(responseAccumulator, responses);
}

}  // namespace zb
