// The chunker against the written byte-at-a-time algorithm with the
// library's mends applied to it, on the same input: the same chunks, counts,
// percents, failure and offset, the source read exactly as far, and the same
// spans of every element and of the block's end, whether the bytes come
// whole or through windows of a few bytes, and whether the chunks are kept
// or only scanned and put together from what the scans read. And an
// import's two passes over
// it: the first fails as the algorithm fails, or else the second, cut where
// the first found the chunks, hands out the algorithm's chunks with the same
// counts, percents and end. The first byte of the input chooses the window.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "support/chunking_outcome.h"
#include "support/literal_chunker.h"
#include "support/planned_chunking.h"

namespace {

zb_test::ChunkingOutcome ChunkerOutcome(std::string_view document, size_t windowBytes) {
  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()),
                                   windowBytes);
  return zb_test::ChunkAll<zb::XmlChunker>(source);
}

zb_test::ChunkingOutcome ScannerOutcome(std::string_view document, size_t windowBytes) {
  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()),
                                   windowBytes);
  return zb_test::ScanAll(source);
}

zb_test::ChunkingOutcome TwoPassOutcome(std::string_view document, size_t windowBytes) {
  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()),
                                   windowBytes);
  return zb_test::ChunkInTwoPasses(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  const size_t window = data[0] < 0xE0 ? 1 + data[0] % 32 : zb::XmlBufferChunkerInput::kWholeBuffer;
  const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);

  const zb_test::ChunkingOutcome oracle =
      zb_test::OutcomeOf(zb_test::ReadAsTheChunkerDoes(document));
  ZB_FUZZ_REQUIRE(ChunkerOutcome(document, window) == oracle);
  ZB_FUZZ_REQUIRE(ChunkerOutcome(document, zb::XmlBufferChunkerInput::kWholeBuffer) == oracle);
  ZB_FUZZ_REQUIRE(ScannerOutcome(document, window) == oracle);
  ZB_FUZZ_REQUIRE(zb_test::AgreesWithOnePass(TwoPassOutcome(document, window), oracle));
  return 0;
}
