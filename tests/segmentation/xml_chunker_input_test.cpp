#include "segmentation/xml_chunker_input.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace zb {
namespace {

XmlBufferChunkerInput SourceOver(const std::string& bytes) {
  return XmlBufferChunkerInput(bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(XmlBufferChunkerInputTest, ReadsEveryByteThenStaysAtTheEnd) {
  const std::string bytes = "ab";
  XmlBufferChunkerInput source(bytes.data(), 2);
  EXPECT_EQ(source.ReadByte(), 'a');
  EXPECT_EQ(source.ReadByte(), 'b');
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(source.ReadByte(), -1);
    EXPECT_EQ(source.Position(), 2);
  }
}

TEST(XmlBufferChunkerInputTest, HighBytesAreNotTheEnd) {
  const std::string bytes("\xFF\x80\x00z", 4);
  XmlBufferChunkerInput source(bytes.data(), 4);
  EXPECT_EQ(source.ReadByte(), 255);
  EXPECT_EQ(source.ReadByte(), 128);
  EXPECT_EQ(source.ReadByte(), 0);
  EXPECT_EQ(source.ReadByte(), 'z');
  EXPECT_EQ(source.ReadByte(), -1);
}

// One step of a script run against a source: a read and the byte it must
// give, a byte put back, or what the position and the percent must read.
struct Step {
  enum Kind { Read, Unread, Position } kind;
  int value;
  int64_t percent = -1;  // checked with Position when not -1
};

struct Script {
  const char* name;
  std::string bytes;
  std::vector<Step> steps;
};

const Script kScripts[] = {
    {"a byte put back is read again, then reading goes on",
     "abcd",
     {{Step::Read, 'a'},
      {Step::Read, 'b'},
      {Step::Position, 2, 50},
      {Step::Unread, 'b'},
      {Step::Position, 2, 50},
      {Step::Read, 'b'},
      {Step::Position, 2, 50},
      {Step::Read, 'c'},
      {Step::Position, 3, 75}}},
    {"a second byte put back replaces the first",
     "ab",
     {{Step::Read, 'a'},
      {Step::Unread, 'x'},
      {Step::Unread, 'y'},
      {Step::Read, 'y'},
      {Step::Read, 'b'},
      {Step::Read, -1}}},
    {"a byte put back at the end is still handed out",
     "a",
     {{Step::Read, 'a'},
      {Step::Read, -1},
      {Step::Unread, 'a'},
      {Step::Position, 1, 100},
      {Step::Read, 'a'},
      {Step::Read, -1},
      {Step::Position, 1, 100}}},
    {"any byte may be put back, a high one and NUL too",
     std::string("\xFFz", 2),
     {{Step::Read, 255},
      {Step::Unread, 0},
      {Step::Read, 0},
      {Step::Unread, 255},
      {Step::Read, 255},
      {Step::Read, 'z'}}},
};

class UnreadScriptTest : public ::testing::TestWithParam<Script> {};

TEST_P(UnreadScriptTest, FollowsTheScript) {
  const Script& script = GetParam();
  XmlBufferChunkerInput source = SourceOver(script.bytes);
  for (size_t i = 0; i < script.steps.size(); ++i) {
    const Step& step = script.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (step.kind) {
      case Step::Read:
        EXPECT_EQ(source.ReadByte(), step.value);
        break;
      case Step::Unread:
        source.UnreadByte(step.value);
        break;
      case Step::Position:
        EXPECT_EQ(source.GetPosition(), step.value);
        if (step.percent != -1) {
          EXPECT_EQ(source.GetPercentRead(), step.percent);
        }
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, UnreadScriptTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(XmlBufferChunkerInputTest, EmptySourcesEndAtOnceAndReportDone) {
  const std::string bytes = "abc";
  struct Row {
    const char* name;
    const char* data;
    int32_t size;
  };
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
    EXPECT_EQ(source.Position(), row.read);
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
  source.Skip(2'147'483'647);
  EXPECT_EQ(source.Position(), source.Size());
  EXPECT_EQ(source.ReadByte(), -1);
}

}  // namespace
}  // namespace zb
