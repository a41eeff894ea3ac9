// The second pass over a document, cut where the first pass found its
// chunks: the same chunks, counts, progress and end as the chunker's own
// reading, through windows of any size, and a read that fails on the second
// pass fails it at the chunk where the chunker's reading would have failed.

#include "segmentation/planned_chunk_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "support/chunking_outcome.h"
#include "support/planned_chunking.h"
#include "support/row_names.h"

namespace zb {
namespace {

constexpr char kHeader[] =
    "<?xml version=\"1.0\" ?>\r\n<ZVXML>\r\n<ZVXMLMsgsRq onError = \"stopOnError\">";
constexpr char kEnd[] = "\r\n</ZVXMLMsgsRq>\r\n</ZVXML>\r\n";

std::string Element(int n, size_t noteBytes = 0) {
  return "\r\n  <CustomerAddRq requestID = \"" + std::to_string(n) + "\"><Name>Kunde " +
         std::to_string(n) + "</Name>" + std::string(noteBytes, 'n') + "</CustomerAddRq>";
}

std::string Elements(int first, int last, size_t noteBytes = 0) {
  std::string text;
  for (int n = first; n <= last; ++n) text += Element(n, noteBytes);
  return text;
}

struct DocumentCase {
  const char* name;
  std::string document;
};

const DocumentCase kDocuments[] = {
    {"no element", std::string(kHeader) + kEnd},
    {"one element", kHeader + Elements(1, 1) + kEnd},
    {"99 elements", kHeader + Elements(1, 99) + kEnd},
    {"exactly 100 elements", kHeader + Elements(1, 100) + kEnd},
    {"101 elements", kHeader + Elements(1, 101) + kEnd},
    {"exactly 200 elements", kHeader + Elements(1, 200) + kEnd},
    {"250 elements", kHeader + Elements(1, 250) + kEnd},
    {"long elements", kHeader + Elements(1, 130, 3000) + kEnd},
    {"end tag with a blank and text after it",
     kHeader + Elements(1, 120) + "\r\n</ZVXMLMsgsRq >junk after the block"},
    {"end tag last in the data", kHeader + Elements(1, 100) + "</ZVXMLMsgsRq>"},
    {"a long stretch before the end tag",
     kHeader + Elements(1, 150) + std::string(5000, ' ') + kEnd},
    {"bytes above 0x7F", kHeader + Elements(1, 3) + "\r\n<a>\xE9\xC3\xA9</a>" + kEnd},
};

class PlannedChunkReaderTest : public ::testing::TestWithParam<DocumentCase> {};

// Window sizes that put an edge inside chunks, inside the header, inside the
// block's end tag, and none at all.
const size_t kWindows[] = {1, 3, 7, 64, 4096, 65536, XmlBufferChunkerInput::kWholeBuffer};

// Reads a buffer as a file is read: each window copied into the one buffer
// that every window reuses, so that bytes of a window that is gone are no
// longer there. Fails the fill of the window at |failAt| the |failOnFill|th
// time it is filled (never, by default), as a file on a share that goes
// away between the passes would.
class WindowCopyingSource : public XmlWindowedChunkerInput {
 public:
  WindowCopyingSource(const std::string& bytes, size_t windowBytes, int64_t failAt = -1,
                      int failOnFill = 0)
      : XmlWindowedChunkerInput(static_cast<int64_t>(bytes.size())),
        bytes_(bytes),
        windowBytes_(windowBytes),
        failAt_(failAt),
        failOnFill_(failOnFill) {}

 private:
  std::string_view FillWindow(int64_t offset) override {
    const auto windowStart =
        static_cast<int64_t>(static_cast<size_t>(offset) / windowBytes_ * windowBytes_);
    if (windowStart <= failAt_ && failAt_ < windowStart + static_cast<int64_t>(windowBytes_) &&
        ++fills_ == failOnFill_) {
      throw NarrowFailure{"Internal error: Unable to read input file."};
    }
    const auto at = static_cast<size_t>(offset);
    const size_t length =
        std::min(static_cast<size_t>(windowStart) + windowBytes_, bytes_.size()) - at;
    // The old window's bytes are overwritten, as a read into the same
    // buffer overwrites them.
    window_.assign(windowBytes_, '\x7F');
    window_.replace(0, length, bytes_, at, length);
    return std::string_view(window_.data(), length);
  }

  const std::string& bytes_;
  size_t windowBytes_;
  int64_t failAt_;
  int failOnFill_;
  int fills_ = 0;
  std::string window_;
};

TEST_P(PlannedChunkReaderTest, HandsOutWhatTheChunkerHandsOut) {
  const std::string& document = GetParam().document;
  const auto size = static_cast<int32_t>(document.size());
  XmlBufferChunkerInput reference(document.data(), size);
  XmlChunker chunker(reference);
  const zb_test::ChunkingOutcome expected =
      zb_test::WithoutSpans(zb_test::ChunkAll(chunker, reference));
  ASSERT_FALSE(expected.failure.has_value()) << *expected.failure;
  for (const size_t windowBytes : kWindows) {
    SCOPED_TRACE(windowBytes);
    XmlBufferChunkerInput source(document.data(), size, windowBytes);
    EXPECT_EQ(zb_test::ChunkInTwoPasses(source), expected);
    if (windowBytes == XmlBufferChunkerInput::kWholeBuffer) continue;
    WindowCopyingSource copied(document, windowBytes);
    EXPECT_EQ(zb_test::ChunkInTwoPasses(copied), expected);
  }
}

// Where a read begins after a byte order mark, the chunks' offsets count
// from the start of the data all the same.
TEST_P(PlannedChunkReaderTest, StartsWhereTheSourceStood) {
  const std::string document = "\xEF\xBB\xBF" + GetParam().document;
  const auto size = static_cast<int32_t>(document.size());
  XmlBufferChunkerInput reference(document.data(), size);
  reference.Skip(3);
  XmlChunker chunker(reference);
  const zb_test::ChunkingOutcome expected =
      zb_test::WithoutSpans(zb_test::ChunkAll(chunker, reference));
  for (const size_t windowBytes : {size_t{2}, size_t{4096}}) {
    SCOPED_TRACE(windowBytes);
    XmlBufferChunkerInput source(document.data(), size, windowBytes);
    source.Skip(3);
    EXPECT_EQ(zb_test::ChunkInTwoPasses(source), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlannedChunkReaderTest, ::testing::ValuesIn(kDocuments),
                         zb_test::RowName());

// The last chunk is handed out only once the block's end tag is read, as
// the chunker reads it: where the chunk lies in one window and the end tag
// reaches into the next, the chunk's bytes must survive that window's
// going. Every window size that puts the edge there, with the chunk the
// first or a later one.
TEST(PlannedChunkReaderTest, ALastChunkOutlivesItsWindow) {
  for (const std::string& document :
       {kHeader + Elements(1, 1) + kEnd, kHeader + Elements(1, 130) + "\r\n\r\n  " + kEnd}) {
    XmlBufferChunkerInput whole(document.data(), static_cast<int32_t>(document.size()));
    RequestChunkPlan plan;
    ScanRequestDocument(whole, nullptr, nullptr, &plan);
    ASSERT_GE(plan.chunkEnds.size(), 1u);
    const int64_t lastStart =
        plan.chunkEnds.size() == 1 ? plan.elementsStart : plan.chunkEnds[plan.chunkEnds.size() - 2];
    const int64_t lastEnd = plan.chunkEnds.back();

    XmlBufferChunkerInput reference(document.data(), static_cast<int32_t>(document.size()));
    XmlChunker chunker(reference);
    const zb_test::ChunkingOutcome expected =
        zb_test::WithoutSpans(zb_test::ChunkAll(chunker, reference));
    int sizesTried = 0;
    for (int64_t windowBytes = lastEnd - lastStart; windowBytes < plan.readEnd; ++windowBytes) {
      const int64_t windowOfChunk = lastStart / windowBytes;
      const int64_t windowEnd = (windowOfChunk + 1) * windowBytes;
      if ((lastEnd - 1) / windowBytes != windowOfChunk || plan.readEnd <= windowEnd) continue;
      ++sizesTried;
      SCOPED_TRACE(windowBytes);
      WindowCopyingSource source(document, static_cast<size_t>(windowBytes));
      ASSERT_EQ(zb_test::ChunkInTwoPasses(source), expected);
    }
    EXPECT_GT(sizesTried, 0);
  }
}

// A damaged document gives the second pass nothing: the first pass fails
// with the chunker's own failure.
TEST(PlannedChunkReaderTest, ADamagedDocumentGivesNoChunk) {
  const std::string document =
      kHeader + Elements(1, 240) + std::string(1, '\0') + Elements(241, 250) + kEnd;
  XmlBufferChunkerInput reference(document.data(), static_cast<int32_t>(document.size()));
  XmlChunker chunker(reference);
  const zb_test::ChunkingOutcome single = zb_test::ChunkAll(chunker, reference);
  ASSERT_TRUE(single.failure.has_value());
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()), 4096);
  const zb_test::ChunkingOutcome twoPasses = zb_test::ChunkInTwoPasses(source);
  EXPECT_TRUE(twoPasses.chunks.empty());
  EXPECT_EQ(twoPasses.failure, single.failure);
  EXPECT_EQ(twoPasses.failureOffset, single.failureOffset);
}

TEST(PlannedChunkReaderTest, AReadThatFailsOnTheSecondPassFailsAtTheSameChunk) {
  const std::string document = kHeader + Elements(1, 250, 40) + kEnd;
  const size_t windowBytes = 1000;
  // In the header, in the first chunk, in a later one, in the last one, in
  // the block's end tag.
  const int64_t block = static_cast<int64_t>(document.rfind("</ZVXMLMsgsRq>"));
  for (const int64_t failAt :
       {int64_t{10}, int64_t{3000}, int64_t{25000}, block - 100, block + 5}) {
    SCOPED_TRACE(failAt);
    // The chunker alone, failing at the first fill of that window.
    WindowCopyingSource once(document, windowBytes, failAt, 1);
    XmlChunker chunker(once);
    const zb_test::ChunkingOutcome single = zb_test::ChunkAll(chunker, once);
    ASSERT_TRUE(single.failure.has_value());

    // Both passes, failing at the second fill, in the second pass.
    WindowCopyingSource twice(document, windowBytes, failAt, 2);
    const zb_test::ChunkingOutcome twoPasses = zb_test::ChunkInTwoPasses(twice);
    EXPECT_EQ(twoPasses.failure, single.failure);
    EXPECT_EQ(twoPasses.chunks, single.chunks);
    EXPECT_EQ(twoPasses.counts, single.counts);
    EXPECT_EQ(twoPasses.percents, single.percents);
  }
}

// The plan itself: one end for each chunk, in order, each behind a closing
// tag, and the elements of the last chunk.
TEST(PlannedChunkReaderTest, ThePlanTellsEveryChunksEnd) {
  const std::string document = kHeader + Elements(1, 250) + kEnd;
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()), 100);
  RequestChunkPlan plan;
  ScanRequestDocument(source, nullptr, nullptr, &plan);
  EXPECT_EQ(plan.header, kHeader);
  EXPECT_EQ(plan.elementsStart, static_cast<int64_t>(std::string_view(kHeader).size()));
  ASSERT_EQ(plan.chunkEnds.size(), 3u);
  const std::string end100 = "Kunde 100</Name></CustomerAddRq>";
  EXPECT_EQ(plan.chunkEnds[0], static_cast<int64_t>(document.find(end100) + end100.size()));
  EXPECT_EQ(plan.chunkEnds[2], static_cast<int64_t>(document.rfind("\r\n</ZVXMLMsgsRq>")));
  EXPECT_EQ(plan.lastChunkElements, 50);
  EXPECT_EQ(plan.readEnd, static_cast<int64_t>(document.rfind("</ZVXMLMsgsRq>") +
                                               std::string_view("</ZVXMLMsgsRq>").size()));
}

}  // namespace
}  // namespace zb
