/*
 * Checks the chunker source that reads from a block of memory: bytes, spans, bytes put back,
 * skips, position and percent. The shared scripts run as parameterised cases through
 * BufferScriptTest, in the window size that the script names. The other tests add high bytes,
 * empty or invalid input and sizes up to the 32-bit limit.
 */
#include "segmentation/xml_chunker_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "segmentation/source_scripts.h"
#include "support/row_names.h"

namespace zb {
namespace {

// Pass a named string and not a temporary: the source is given a pointer to its characters.
XmlBufferChunkerInput SourceOver(const std::string& bytes) {
  return XmlBufferChunkerInput(bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(XmlBufferChunkerInputTest, HighBytesAreNotTheEnd) {
  // The length is given because the text holds a NUL, at which a plain literal would be cut to two
  // bytes.
  const std::string bytes("\xFF\x80\x00z", 4);
  XmlBufferChunkerInput source(bytes.data(), 4);
  // Widened as a signed char, 0xFF would become -1 and look like the end.
  EXPECT_EQ(source.ReadByte(), 255);
  EXPECT_EQ(source.ReadByte(), 128);
  EXPECT_EQ(source.ReadByte(), 0);
  EXPECT_EQ(source.ReadByte(), 'z');
  EXPECT_EQ(source.ReadByte(), -1);
}

class BufferScriptTest : public ::testing::TestWithParam<zb_test::Script> {};

TEST_P(BufferScriptTest, FollowsTheScript) {
  const zb_test::Script& script = GetParam();
  XmlBufferChunkerInput source(script.bytes.data(), static_cast<int32_t>(script.bytes.size()),
                               script.windowBytes);
  zb_test::FollowScript(source, script);
}

INSTANTIATE_TEST_SUITE_P(Scripts, BufferScriptTest, ::testing::ValuesIn(zb_test::SourceScripts()),
                         zb_test::RowName());

TEST(XmlBufferChunkerInputTest, AnyByteMayBePutBackAHighOneAndNulToo) {
  const std::string bytes("\xFFz", 2);
  XmlBufferChunkerInput source = SourceOver(bytes);
  EXPECT_EQ(source.ReadByte(), 255);
  // Zero goes back although 255 was read, so 0 cannot stand for "nothing put back" inside the
  // source.
  source.UnreadByte(0);
  EXPECT_EQ(source.ReadByte(), 0);
  source.UnreadByte(255);
  EXPECT_EQ(std::string(source.ReadSpan()), "\xFF");
  EXPECT_EQ(source.ReadByte(), 'z');
}

TEST(XmlBufferChunkerInputTest, EmptySourcesEndAtOnceAndReportDone) {
  const std::string bytes = "abc";
  struct Row {
    const char* name;
    const char* data;
    int32_t size;
  };
  // Each row counts as size 0, even null data with a claimed size of 5. With nothing to read the
  // percent is 100, where a plain division by the size would divide by zero.
  const Row rows[] = {
      {"empty text", bytes.data(), 0},
      {"null data", nullptr, 5},
      {"negative size", bytes.data(), -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XmlBufferChunkerInput source(row.data, row.size);
    EXPECT_EQ(source.Size(), 0);
    EXPECT_EQ(source.GetPercentRead(), 100);
    EXPECT_EQ(source.ReadByte(), -1);
    EXPECT_EQ(source.GetPercentRead(), 100);
  }
}

// Skip never touches the bytes it steps over, so a large source needs no
// real storage behind it as long as nothing is read.
TEST(XmlBufferChunkerInputTest, PercentReadIsFormedIn64Bits) {
  struct Row {
    int32_t size;
    int32_t read;
    int64_t percent;
  };
  // 25'000'000 * 100 is 2'500'000'000, above the int32_t limit of 2'147'483'647. In a source of
  // that limit's size, 21'474'837 bytes are the fewest that reach 1 percent: one byte fewer gives
  // 2'147'483'600, still below the size, and so 0.
  const Row rows[] = {
      {30'000'000, 0, 0},
      {30'000'000, 25'000'000, 83},
      {30'000'000, 30'000'000, 100},
      {200, 199, 99},
      {200, 200, 100},
      {200, 1, 0},
      {2'147'483'647, 21'474'837, 1},
      {2'147'483'647, 2'147'483'646, 99},
      {2'147'483'647, 2'147'483'647, 100},
  };
  const char storage = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.read) + " of " + std::to_string(row.size));
    XmlBufferChunkerInput source(&storage, row.size);
    source.Skip(row.read);
    EXPECT_EQ(source.GetPosition(), row.read);
    EXPECT_EQ(source.GetPercentRead(), row.percent);
  }
}

TEST(XmlBufferChunkerInputTest, PercentFollowsReadingToTheLastByte) {
  const std::string bytes(200, 'x');
  XmlBufferChunkerInput source = SourceOver(bytes);
  for (int i = 0; i < 199; ++i) source.ReadByte();
  EXPECT_EQ(source.GetPercentRead(), 99);
  source.ReadByte();
  EXPECT_EQ(source.GetPercentRead(), 100);
  source.ReadByte();
  EXPECT_EQ(source.GetPercentRead(), 100);
}

TEST(XmlBufferChunkerInputTest, SkipStopsAtTheEndAndIgnoresNegativeCounts) {
  const std::string bytes = "\xEF\xBB\xBF<a>";
  XmlBufferChunkerInput source = SourceOver(bytes);
  source.Skip(3);
  EXPECT_EQ(source.ReadByte(), '<');
  source.Skip(-5);
  EXPECT_EQ(source.ReadByte(), 'a');
  // The position is 5 here, so adding this count in 32 bits would overflow; the skip has to stop
  // at 6, the size.
  source.Skip(2'147'483'647);
  EXPECT_EQ(source.GetPosition(), source.Size());
  EXPECT_EQ(source.ReadByte(), -1);
}

}  // namespace
}  // namespace zb
