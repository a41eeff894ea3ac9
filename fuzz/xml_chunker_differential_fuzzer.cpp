// The chunker against the literal byte-at-a-time algorithm on the same
// input: the same chunks, counts, percents, failure and offset, and the
// source read exactly as far, whether the bytes come whole or through
// windows of a few bytes. The first byte of the input chooses the window.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.h"
#include "segmentation/chunking_outcome.h"
#include "segmentation/literal_chunker.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace {

template <typename Chunker>
zb_test::ChunkingOutcome OutcomeOf(std::string_view document, size_t windowBytes) {
  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()),
                                   windowBytes);
  return zb_test::ChunkAll<Chunker>(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  const size_t window = data[0] < 0xE0 ? 1 + data[0] % 32 : zb::XmlBufferChunkerInput::kWholeBuffer;
  const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);

  const zb_test::ChunkingOutcome literal =
      OutcomeOf<zb_test::LiteralChunker>(document, zb::XmlBufferChunkerInput::kWholeBuffer);
  ZB_FUZZ_REQUIRE(OutcomeOf<zb::XmlChunker>(document, window) == literal);
  ZB_FUZZ_REQUIRE(OutcomeOf<zb::XmlChunker>(document, zb::XmlBufferChunkerInput::kWholeBuffer) ==
                  literal);
  // The literal algorithm puts a byte back; through windows it lands on an
  // edge now and then.
  ZB_FUZZ_REQUIRE(OutcomeOf<zb_test::LiteralChunker>(document, window) == literal);
  return 0;
}
