// A request file as the file import reads it: the encoding its mark or its
// declaration chooses, the first pass over the whole document, then the
// chunks again, each widened into the one request string as the product
// receives it. The first pass fails exactly where the literal chunker fails,
// and a document it passes is cut as the literal chunker cuts it. A file
// whose chunks are UTF-8 reaches the product exactly as its bytes say: one
// that only declared UTF-8 and is not falls back to the ANSI code page, one
// marked as UTF-8 is refused. UTF-16 files are cut as the UTF-8 of their
// text. The import's second pass, cut where the first pass found the chunks
// and widened from the chunks' pieces, gives the product the same text. Built with a wchar_t of 16
// bits, as on Windows, over a stand-in for the Windows calls of the widening (which knows 1252, a
// second single-byte code page numbered 1251, and UTF-8).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "platform/failures.h"
#include "segmentation/planned_chunk_reader.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_utf16_chunker_input.h"
#include "support/chunking_outcome.h"
#include "support/literal_chunker.h"
#include "text/bstr_widener.h"
#include "text/owned_bstr.h"
#include "text_oracle.h"

static_assert(sizeof(wchar_t) == 2, "built with -fshort-wchar, as the product's text is UTF-16");

namespace {

// Host contract text, misspelling included.
constexpr char kUnconvertible[] = "Interal error: Unable to convert input.";

// What the system makes of |chunk| in |codePage|, measured and converted
// whole: what the product must receive.
zb_fuzz::Utf16 SystemDecoding(const std::string& chunk, UINT codePage) {
  const int units =
      MultiByteToWideChar(codePage, 0, chunk.data(), static_cast<int>(chunk.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(codePage, 0, chunk.data(), static_cast<int>(chunk.size()),
                      reinterpret_cast<wchar_t*>(&out[0]), units);
  return out;
}

// Every chunk of a passed document, widened into one reused string.
void CheckWidening(const zb_test::ChunkingOutcome& chunks,
                   const zb::RequestEncodingChoice& choice) {
  const UINT codePage = zb::ChunkCodePage(choice);
  const zb::BstrWidener widener(codePage);
  zb::OwnedBstr request;
  for (const std::string& chunk : chunks.chunks) {
    ZB_FUZZ_REQUIRE(chunk.find('\0') == std::string::npos);
    bool refused = false;
    try {
      widener.WidenInto(request, {chunk});
    } catch (const zb::NarrowFailure& failure) {
      ZB_FUZZ_REQUIRE(std::strcmp(failure.text, kUnconvertible) == 0);
      refused = true;
    }
    // The first pass knew: nothing it passed fails here.
    ZB_FUZZ_REQUIRE(!refused);
    ZB_FUZZ_REQUIRE(request.get() != nullptr);
    const zb_fuzz::Utf16 got(reinterpret_cast<const char16_t*>(request.get()),
                             SysStringLen(request.get()));
    if (codePage == zb::kUtf8CodePage) {
      const std::optional<zb_fuzz::Utf16> decoded = zb_fuzz::DecodeUtf8(chunk);
      ZB_FUZZ_REQUIRE(decoded.has_value());
      ZB_FUZZ_REQUIRE(got == *decoded);
    } else if (codePage == zb::kAnsiCodePage) {
      ZB_FUZZ_REQUIRE(got == zb_fuzz::DecodeCp1252(chunk));
    } else {
      ZB_FUZZ_REQUIRE(got == SystemDecoding(chunk, codePage));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  const size_t windowBytes = zb_fuzz::WindowBytes(data[0], zb::XmlBufferChunkerInput::kWholeBuffer);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto inputSize = static_cast<int32_t>(input.size());
  // The file import looks at the start of the file, which its first window
  // always holds whole.
  zb::RequestEncodingChoice choice = zb::ChooseRequestEncoding(input.data(), inputSize);
  if (choice.form == zb::RequestEncodingForm::Refused) {
    ZB_FUZZ_REQUIRE(choice.refusal != nullptr);
    return 0;
  }
  ZB_FUZZ_REQUIRE(choice.markLength >= 0 && choice.markLength <= inputSize);
  // As the file import does with a code page the system cannot convert.
  CPINFO info;
  if (choice.reason == zb::RequestEncodingReason::Declared && !GetCPInfo(choice.codePage, &info)) {
    zb::TreatAsUnknownLabel(choice);
  }
  const bool utf16 = choice.form != zb::RequestEncodingForm::CodePage;

  // The reading the import's two passes must agree with: the literal
  // algorithm over the same bytes, or over the UTF-8 of a UTF-16 file.
  zb::XmlBufferChunkerInput file(input.data(), inputSize, windowBytes);
  file.Skip(choice.markLength);
  std::optional<zb::XmlUtf16ChunkerInput> text;
  std::string textUtf8;
  if (utf16) {
    try {
      text.emplace(file, choice.form == zb::RequestEncodingForm::Utf16BigEndian, windowBytes);
    } catch (const zb::NarrowFailure&) {
      return 0;  // refused before anything is read
    }
    for (std::string_view span = text->ReadSpan(); !span.empty(); span = text->ReadSpan()) {
      textUtf8.append(span.data(), span.size());
    }
    text->Rewind();
  }
  const std::string_view literalBytes =
      utf16 ? std::string_view(textUtf8) : input.substr(static_cast<size_t>(choice.markLength));
  const zb_test::ChunkingOutcome literal =
      zb_test::OutcomeOf(zb_test::ReadAsTheChunkerDoes(literalBytes));

  zb::XmlWindowedChunkerInput& source = utf16 ? static_cast<zb::XmlWindowedChunkerInput&>(*text)
                                              : static_cast<zb::XmlWindowedChunkerInput&>(file);
  const int64_t start = source.GetPosition();
  const uint32_t chosen = choice.codePage;
  const zb::RequestEncodingChoice choiceBefore = choice;
  try {
    zb::ScanRequestDocument(source, &choice);
  } catch (const zb::NarrowFailure& failure) {
    if (failure.text == std::string(kUnconvertible)) {
      // Only a file marked as UTF-8 is refused for its bytes.
      ZB_FUZZ_REQUIRE(choice.reason == zb::RequestEncodingReason::ByteOrderMark &&
                      choice.codePage == zb::kUtf8CodePage);
      return 0;
    }
    ZB_FUZZ_REQUIRE(literal.failure.has_value());
    ZB_FUZZ_REQUIRE(failure.text == *literal.failure);
    // Offsets count from where the literal source starts.
    ZB_FUZZ_REQUIRE(failure.byteOffset.has_value() && literal.failureOffset.has_value());
    ZB_FUZZ_REQUIRE(*failure.byteOffset - start == *literal.failureOffset);
    return 0;
  }
  // Passed: the literal algorithm found no damage either.
  ZB_FUZZ_REQUIRE(!literal.failure.has_value());
  ZB_FUZZ_REQUIRE(source.GetPosition() == start);
  if (choice.reason == zb::RequestEncodingReason::Utf8Fallback) {
    ZB_FUZZ_REQUIRE(chosen == zb::kUtf8CodePage && choice.codePage == zb::kAnsiCodePage);
    ZB_FUZZ_REQUIRE(choice.firstInvalidByte.has_value());
    const auto at = static_cast<size_t>(*choice.firstInvalidByte);
    ZB_FUZZ_REQUIRE(at < input.size() && static_cast<unsigned char>(input[at]) >= 0x80);
  } else {
    ZB_FUZZ_REQUIRE(choice.codePage == chosen && !choice.firstInvalidByte.has_value());
  }

  // The second pass: the import's own chunker over the source the first
  // pass left where it found it.
  const zb_test::ChunkingOutcome second = zb_test::ChunkAll<zb::XmlChunker>(source);
  ZB_FUZZ_REQUIRE(second.chunks == literal.chunks);
  ZB_FUZZ_REQUIRE(second.counts == literal.counts);
  CheckWidening(second, choice);

  // The import's own road: both passes over a source of their own, the
  // second cut where the first found the chunks, each chunk widened from its
  // pieces. The same chunks, the same encoding, the same text.
  zb::XmlBufferChunkerInput file2(input.data(), inputSize, windowBytes);
  file2.Skip(choiceBefore.markLength);
  std::optional<zb::XmlUtf16ChunkerInput> text2;
  if (utf16)
    text2.emplace(file2, choice.form == zb::RequestEncodingForm::Utf16BigEndian, windowBytes);
  zb::XmlWindowedChunkerInput& source2 = utf16 ? static_cast<zb::XmlWindowedChunkerInput&>(*text2)
                                               : static_cast<zb::XmlWindowedChunkerInput&>(file2);
  zb::RequestEncodingChoice choice2 = choiceBefore;
  zb::RequestChunkPlan plan;
  zb::ScanRequestDocument(source2, &choice2, nullptr, &plan);
  ZB_FUZZ_REQUIRE(choice2.codePage == choice.codePage && choice2.reason == choice.reason);
  zb::PlannedChunkReader reader(source2, plan);
  reader.ReadHeader();
  const zb::BstrWidener widener(zb::ChunkCodePage(choice2));
  const zb::BstrWidener wholeWidener(zb::ChunkCodePage(choice2));
  zb::OwnedBstr request;
  zb::OwnedBstr whole;
  zb::RequestChunkPieces pieces;
  size_t index = 0;
  while (reader.ReadNextChunk(pieces)) {
    ZB_FUZZ_REQUIRE(index < second.chunks.size());
    const std::string& expected = second.chunks[index];
    ZB_FUZZ_REQUIRE(pieces.header.size() + pieces.body.size() + pieces.trailer.size() ==
                    expected.size());
    ZB_FUZZ_REQUIRE(expected.compare(0, pieces.header.size(), pieces.header) == 0);
    ZB_FUZZ_REQUIRE(expected.compare(pieces.header.size(), pieces.body.size(), pieces.body) == 0);
    ZB_FUZZ_REQUIRE(expected.compare(pieces.header.size() + pieces.body.size(),
                                     pieces.trailer.size(), pieces.trailer) == 0);
    ZB_FUZZ_REQUIRE(reader.GetCount() == second.counts[index]);
    ZB_FUZZ_REQUIRE(source2.GetPercentRead() == second.percents[index]);
    widener.WidenInto(request, {pieces.header, pieces.body, pieces.trailer});
    wholeWidener.WidenInto(whole, {expected});
    ZB_FUZZ_REQUIRE(SysStringLen(request.get()) == SysStringLen(whole.get()));
    ZB_FUZZ_REQUIRE(
        std::memcmp(request.get(), whole.get(), SysStringLen(whole.get()) * sizeof(wchar_t)) == 0);
    ++index;
  }
  ZB_FUZZ_REQUIRE(index == second.chunks.size());
  ZB_FUZZ_REQUIRE(reader.GetCount() == second.finalCount);
  ZB_FUZZ_REQUIRE(source2.GetPosition() == second.finalPosition);
  return 0;
}
