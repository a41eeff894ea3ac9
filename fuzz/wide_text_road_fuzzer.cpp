// The road of a host's wide text to the product: UTF-16 from the host, read
// as UTF-8 window by window, the chunks, and each chunk widened back to
// UTF-16 as the product receives it. What the product receives must be
// exactly the host's text, cut: each chunk is the host's own header, then the
// host's characters from where the previous chunk stopped, then the fixed
// trailer; and a text with an unpaired surrogate is refused before anything
// is read. The import's two passes over the text hand out the same chunks,
// and the second pass that takes the elements from the host's text itself
// hands out what the planned reader's chunks widen to. Built with a wchar_t
// of 16 bits, as on Windows, over a stand-in for the Windows calls of the
// widening.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "platform/failures.h"
#include "segmentation/planned_chunk_reader.h"
#include "segmentation/planned_wide_text_reader.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_wide_text_chunker_input.h"
#include "support/chunking_outcome.h"
#include "support/planned_chunking.h"
#include "text/bstr_widener.h"
#include "text/owned_bstr.h"
#include "text_oracle.h"

static_assert(sizeof(wchar_t) == 2, "built with -fshort-wchar, as the product's text is UTF-16");

namespace {

constexpr std::string_view kTrailer = "</ZVXMLMsgsRq></ZVXML>";
constexpr char kInvalidUtf16[] = "Internal error: The request text is not valid UTF-16.";

bool EndsAsDamage(const char* text) {
  constexpr std::string_view kEnd = ".  Perhaps the file is incomplete or corrupt.";
  const std::string_view message(text);
  return message.size() > kEnd.size() && message.substr(message.size() - kEnd.size()) == kEnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  const size_t windowBytes =
      zb_fuzz::WindowBytes(data[0], zb::XmlWideTextChunkerInput::kDefaultWindowBytes);
  const zb_fuzz::Utf16 host = zb_fuzz::HostTextFromBytes(data + 1, size - 1);
  const auto* hostText = reinterpret_cast<const wchar_t*>(host.c_str());

  std::optional<zb::XmlWideTextChunkerInput> source;
  try {
    source.emplace(hostText, windowBytes);
  } catch (const zb::NarrowFailure& failure) {
    ZB_FUZZ_REQUIRE(std::strcmp(failure.text, kInvalidUtf16) == 0);
    ZB_FUZZ_REQUIRE(!zb_fuzz::IsWellFormedUtf16(host));
    return 0;
  }
  ZB_FUZZ_REQUIRE(zb_fuzz::IsWellFormedUtf16(host));
  const zb_fuzz::Utf8Form expected = zb_fuzz::EncodeUtf8(host);
  ZB_FUZZ_REQUIRE(source->Size() == static_cast<int64_t>(expected.bytes.size()));

  {
    // The import's two passes over the same text hand out what the chunker
    // alone does, or nothing of a damaged text.
    zb::XmlWideTextChunkerInput once(hostText, windowBytes);
    zb::XmlWideTextChunkerInput twice(hostText, windowBytes);
    ZB_FUZZ_REQUIRE(zb_test::AgreesWithOnePass(zb_test::ChunkInTwoPasses(twice),
                                               zb_test::ChunkAll<zb::XmlChunker>(once)));
  }

  const zb::BstrWidener widener(CP_UTF8);
  {
    // The second pass that takes the elements from the host's text itself
    // hands out, widened as the product receives it, what the planned reader
    // hands out, with the same count, block end and progress after each call.
    zb::XmlWideTextChunkerInput narrowSource(hostText, windowBytes);
    zb::XmlWideTextChunkerInput wideSource(hostText, windowBytes);
    zb::RequestChunkPlan plan;
    bool sound = true;
    try {
      zb::ScanRequestDocument(narrowSource, nullptr, nullptr, &plan);
    } catch (const zb::NarrowFailure& failure) {
      ZB_FUZZ_REQUIRE(EndsAsDamage(failure.text));
      sound = false;
    }
    if (sound) {
      zb::PlannedChunkReader narrow(narrowSource, plan);
      zb::PlannedWideTextReader wide(wideSource, plan);
      narrow.ReadHeader();
      wide.ReadHeader();
      ZB_FUZZ_REQUIRE(wideSource.GetPosition() == narrowSource.GetPosition());
      zb::OwnedBstr reused;
      // One call past the end too: the count goes on there.
      for (int callsPastTheEnd = 0; callsPastTheEnd < 2;) {
        zb::RequestChunkPieces narrowPieces;
        zb::RequestChunkPieces widePieces;
        const bool handedOut = narrow.ReadNextChunk(narrowPieces);
        ZB_FUZZ_REQUIRE(wide.ReadNextChunk(widePieces) == handedOut);
        ZB_FUZZ_REQUIRE(wide.GetCount() == narrow.GetCount());
        ZB_FUZZ_REQUIRE(wide.blockEnded() == narrow.blockEnded());
        ZB_FUZZ_REQUIRE(wideSource.GetPosition() == narrowSource.GetPosition());
        ZB_FUZZ_REQUIRE(wideSource.GetPercentRead() == narrowSource.GetPercentRead());
        if (!handedOut) {
          ++callsPastTheEnd;
          continue;
        }
        ZB_FUZZ_REQUIRE(widePieces.body.empty());
        const zb::OwnedBstr expected(
            widener.Widen({narrowPieces.header, narrowPieces.body, narrowPieces.trailer}));
        widener.WidenAroundInto(reused, widePieces.header, widePieces.wideBody, widePieces.trailer);
        ZB_FUZZ_REQUIRE(expected.get() != nullptr && reused.get() != nullptr);
        // As char16_t: the C library's wide functions, which wstring_view
        // compares with, take wchar_t as 32 bits.
        ZB_FUZZ_REQUIRE(std::u16string_view(reinterpret_cast<const char16_t*>(reused.get()),
                                            SysStringLen(reused.get())) ==
                        std::u16string_view(reinterpret_cast<const char16_t*>(expected.get()),
                                            SysStringLen(expected.get())));
      }
    }
  }

  zb::XmlChunker chunker(*source);
  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure& failure) {
    ZB_FUZZ_REQUIRE(EndsAsDamage(failure.text));
    return 0;
  }
  const std::string& header = chunker.header();
  ZB_FUZZ_REQUIRE(std::string_view(expected.bytes).substr(0, header.size()) == header);
  // The chunker cuts at ASCII landmarks only, never inside a character.
  ZB_FUZZ_REQUIRE(expected.unitAt[header.size()] != SIZE_MAX);
  const zb_fuzz::Utf16 hostHeader = host.substr(0, expected.unitAt[header.size()]);

  while (true) {
    const auto start = static_cast<size_t>(source->GetPosition());
    std::optional<zb::RequestChunk> chunk;
    try {
      chunk = chunker.GetNextChunk();
    } catch (const zb::NarrowFailure& failure) {
      ZB_FUZZ_REQUIRE(EndsAsDamage(failure.text));
      break;
    }
    if (!chunk) break;
    // A host's text holds no NUL, so nothing of it can be cut short.
    ZB_FUZZ_REQUIRE(chunk->find('\0') == std::string::npos);
    ZB_FUZZ_REQUIRE(chunk->size() >= header.size() + kTrailer.size());
    const size_t elementBytes = chunk->size() - header.size() - kTrailer.size();
    ZB_FUZZ_REQUIRE(start + elementBytes <= expected.bytes.size());
    ZB_FUZZ_REQUIRE(std::string_view(*chunk).substr(header.size(), elementBytes) ==
                    std::string_view(expected.bytes).substr(start, elementBytes));
    ZB_FUZZ_REQUIRE(expected.unitAt[start] != SIZE_MAX);
    ZB_FUZZ_REQUIRE(expected.unitAt[start + elementBytes] != SIZE_MAX);

    BSTR widened = nullptr;
    try {
      widened = widener.Widen({*chunk});
    } catch (const zb::NarrowFailure& failure) {
      std::fprintf(stderr, "a chunk of valid text was refused: %s\n", failure.text);
      ZB_FUZZ_REQUIRE(false);
    }
    const zb::OwnedBstr request(widened);
    ZB_FUZZ_REQUIRE(request.get() != nullptr);
    const zb_fuzz::Utf16 received(reinterpret_cast<const char16_t*>(request.get()),
                                  SysStringLen(request.get()));

    const size_t firstUnit = expected.unitAt[start];
    const size_t endUnit = expected.unitAt[start + elementBytes];
    const zb_fuzz::Utf16 cut =
        hostHeader + host.substr(firstUnit, endUnit - firstUnit) + zb_fuzz::Widen(kTrailer);
    ZB_FUZZ_REQUIRE(received == cut);
  }
  return 0;
}
