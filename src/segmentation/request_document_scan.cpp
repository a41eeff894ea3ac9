#include "segmentation/request_document_scan.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "text/narrow_widening.h"

namespace zb {

namespace {

bool ChecksUtf8(const RequestEncodingChoice* encoding) {
  return encoding != nullptr && encoding->form == RequestEncodingForm::CodePage &&
         encoding->codePage == kUtf8CodePage;
}

// Turns the first byte that is not UTF-8, at |at|, into the encoding's
// verdict: a file that only declared UTF-8 is read in the ANSI code page
// from here on; one marked as UTF-8 is refused.
void MeetInvalidUtf8(int64_t at, RequestEncodingChoice& encoding) {
  if (encoding.reason != RequestEncodingReason::Declared) {
    throw NarrowFailure{kUnableToConvertInput, at};
  }
  FallBackToAnsi(encoding, at);
}

// The bytes |text|, which stand at |offset| in the document, as UTF-8; false
// once UTF-8 is no longer checked.
bool CheckUtf8(std::string_view text, int64_t offset, RequestEncodingChoice& encoding) {
  const size_t invalid = FindInvalidUtf8(text.data(), text.size());
  if (invalid == text.size()) return true;
  MeetInvalidUtf8(offset + static_cast<int64_t>(invalid), encoding);
  return false;
}

// The bytes after the header as a scan reads them, window by window, checked
// as UTF-8 on the way without keeping them. A character that a window's edge
// cuts is put together from the next bytes first. What it finds is the same
// as a check of each chunk's elements would find: chunks begin and end at
// ASCII bytes, so no character lies across two.
class StreamedUtf8Check final : public ScannedBytes {
 public:
  void Read(std::string_view bytes, int64_t offset) override {
    if (invalid_) return;
    size_t at = 0;
    if (carried_ > 0) {
      while (carried_ < needed_ && at < bytes.size()) carry_[carried_++] = bytes[at++];
      if (carried_ < needed_) return;
      carried_ = 0;
      if (FindInvalidUtf8(carry_, needed_) != needed_) {
        invalid_ = carryAt_;
        return;
      }
    }
    const std::string_view rest = bytes.substr(at);
    const size_t bad = FindInvalidUtf8(rest.data(), rest.size());
    if (bad == rest.size()) return;
    const size_t needed = SequenceLength(static_cast<unsigned char>(rest[bad]));
    const int64_t badAt = offset + static_cast<int64_t>(at + bad);
    if (needed > rest.size() - bad) {
      // Cut by the end of these bytes: the next ones decide.
      carried_ = rest.size() - bad;
      for (size_t i = 0; i < carried_; ++i) carry_[i] = rest[bad + i];
      needed_ = needed;
      carryAt_ = badAt;
      return;
    }
    invalid_ = badAt;
  }

  // The first byte before |end| that is not UTF-8, once every byte before
  // |end| has been read: a character still cut short there is not UTF-8
  // either.
  std::optional<int64_t> InvalidBefore(int64_t end) const {
    if (invalid_ && *invalid_ < end) return invalid_;
    if (!invalid_ && carried_ > 0 && carryAt_ < end) return carryAt_;
    return std::nullopt;
  }

 private:
  // The bytes of the character that |lead| begins; 0 where it begins none.
  static size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
  }

  std::optional<int64_t> invalid_;
  char carry_[4] = {};
  size_t carried_ = 0;
  size_t needed_ = 0;
  int64_t carryAt_ = 0;
};

}  // namespace

void ScanRequestDocument(XmlWindowedChunkerInput& source, RequestEncodingChoice* encoding,
                         DocumentScanPlace* place, RequestChunkPlan* plan) {
  const int64_t start = source.GetPosition();
  {
    XmlChunker chunker(source);
    try {
      chunker.ReadHeader();
      bool checking = ChecksUtf8(encoding);
      // The header opens every chunk; it stands at the start of the reading.
      if (checking) {
        checking = CheckUtf8(chunker.header(), start, *encoding);
      }
      // A chunk's elements lie together in the document, from where the
      // previous chunk stopped reading.
      int64_t elementsAt = source.GetPosition();
      if (place) *place = {0, elementsAt, 0};
      if (plan) {
        plan->header = chunker.header();
        plan->elementsStart = elementsAt;
        plan->chunkEnds.clear();
        plan->lastChunkElements = 0;
      }
      // The chunks are found and, while UTF-8 is checked, their bytes
      // checked on the way; none of them is kept.
      StreamedUtf8Check utf8;
      while (true) {
        const int32_t countBefore = chunker.GetCount();
        int64_t elementsEnd = 0;
        if (!chunker.ScanNextChunk(elementsEnd, checking ? &utf8 : nullptr)) break;
        if (checking) {
          if (const std::optional<int64_t> invalid = utf8.InvalidBefore(elementsEnd)) {
            MeetInvalidUtf8(*invalid, *encoding);
            checking = false;
          }
        }
        if (plan) {
          plan->chunkEnds.push_back(elementsEnd);
          plan->lastChunkElements =
              chunker.GetCount() - countBefore - (chunker.blockEnded() ? 1 : 0);
        }
        elementsAt = source.GetPosition();
        if (place) *place = {0, elementsAt, chunker.GetCount()};
      }
      if (plan) plan->readEnd = source.GetPosition();
    } catch (...) {
      if (place) place->attempts = chunker.GetCount();
      throw;
    }
  }
  source.Rewind();
  source.Skip(start);
}

}  // namespace zb
