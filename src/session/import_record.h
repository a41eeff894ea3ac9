#pragma once

// What one import records about itself as it runs, for the host's import
// report: the step it is in, what went in, every request the product refused
// and, once it has ended, why. Recording never changes how an import ends:
// nothing here throws into the import, and should memory run out for a
// detail, the detail is left out and the report says so by what is missing.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "ZentavoBridge.h"
#include "platform/result_code.h"

namespace zb {

// Where the import is; a failure is told by the step it left.
enum class ImportStep {
  Presence,      // the export's and the import's checks for the product
  Opening,       // opening the request file
  Reading,       // the header and the chunks
  Converting,    // a chunk into the product's text
  Session,       // the service, its version, Connect, StartSession
  CompanyCheck,  // the account query
  Submitting,    // a chunk on its way into the product
};

// One request the product answered with an Error status.
struct RefusedRequest {
  int32_t index = -1;  // in the document, from 1; -1 when the chunk was refused whole
  std::wstring_view name;
  std::wstring_view requestId;
  std::wstring_view statusCode;
  std::wstring_view statusMessage;
};

// The finished report, as the export hands it out.
struct ImportReportData {
  ResultCode result = 0;  // 0: no import ran
  int cause = ZENTAVO_CAUSE_NONE;
  // The message: the static narrow text of the failure, else |wideMessage|.
  const char* narrowMessage = nullptr;
  std::wstring wideMessage;

  int32_t damageByte = -1;
  int32_t damageLine = -1;
  int32_t damageColumn = -1;
  int32_t damageElementIndex = -1;
  std::wstring damageElementName;

  int32_t refusedChunk = -1;
  int32_t refusedElementIndex = -1;
  std::wstring refusedElementName;
  std::wstring refusedRequestId;
  int32_t refusedStatusCode = -1;
  std::wstring refusedStatusMessage;

  int32_t chunksSubmitted = 0;
  int32_t elementsSubmitted = 0;
  int32_t elementsAccepted = 0;

  // Every refusal, packed: five fields each, each ended by a NUL.
  int32_t refusalCount = 0;
  std::wstring refusals;
};

class ImportRecord {
 public:
  ImportRecord() = default;
  ImportRecord(const ImportRecord&) = delete;
  ImportRecord& operator=(const ImportRecord&) = delete;

  void Enter(ImportStep step) noexcept { step_ = step; }

  // The document's own text, for the line and column of damage: the file at
  // |path|, or the host's |text|. Both borrowed for the import's length.
  void ReadsFile(const wchar_t* path) noexcept { path_ = path; }
  void ReadsText(const wchar_t* text) noexcept { text_ = text; }
  // Columns count characters of a UTF-8 document, bytes of any other.
  void ChunksIn(UINT codePage) noexcept { codePage_ = codePage; }

  // The chunker's count of element reads when a read failed: the element
  // concerned.
  void NoteFailedRead(int32_t attempts) noexcept { failedRead_ = attempts; }
  // Where in the document the chunker starts gathering the next chunk.
  void NoteChunkStart(int64_t position) noexcept { chunkStart_ = position; }
  // The elements read before that chunk, where the reading that failed
  // submitted none of them (the first pass over the document).
  void NoteElementsBeforeChunk(int32_t elements) noexcept { elementsBeforeChunk_ = elements; }

  // A chunk of |elements| request elements reached the product, of which it
  // accepted |accepted|.
  void ChunkSubmitted(int32_t elements) noexcept;
  void ChunkAccepted(int32_t accepted) noexcept { data_.elementsAccepted += accepted; }
  int32_t chunksSubmitted() const noexcept { return data_.chunksSubmitted; }

  // The product failed the submission of a chunk with |hr|.
  void ChunkRefusedWhole(HRESULT hr) noexcept;

  // The product's |answer| to a chunk of |elements| request elements that it
  // took: empty when the status reader found no Error in it, so that every
  // element counts as accepted; otherwise read once more for each refused
  // request. |stopped|: the product stopped at the first refusal.
  void ReadAnswer(std::wstring_view answer, int32_t elements, bool stopped) noexcept;

  // A request the product refused, in document order; the first one also
  // becomes the refusal the report names.
  void Refused(const RefusedRequest& request) noexcept;

  // |failure| is leaving the import; call from inside the handler that
  // caught it, before it goes on to the boundary.
  void Failed(const std::exception_ptr& failure) noexcept;
  // The import ended in |result|, the boundary's code.
  void Ended(ResultCode result) noexcept;

  // What the report holds; valid until the record goes.
  ImportReportData& data() noexcept { return data_; }

 private:
  void Classify(const std::exception_ptr& failure) noexcept;
  void Returned(ResultCode result) noexcept;
  void LocateDamage(int64_t offset) noexcept;

  ImportStep step_ = ImportStep::Presence;
  const wchar_t* path_ = nullptr;
  const wchar_t* text_ = nullptr;
  int32_t failedRead_ = -1;
  int64_t chunkStart_ = -1;
  UINT codePage_ = CP_ACP;
  int32_t elementsBeforeChunk_ = -1;
  bool failed_ = false;
  bool refusedWhole_ = false;
  HRESULT failedCall_ = S_OK;
  // Refusals whose details memory ran out for.
  int32_t lostRefusals_ = 0;
  ImportReportData data_;
};

}  // namespace zb
