/*
 * Pins down how a progress sample becomes text: the estimate of the time left, durations, the bar
 * and the plain line. A test fills a ProgressSample with a percentage, a count and a time and
 * compares the exact number or string that comes back, so wording, spacing and rounding are fixed
 * here. Once a sample has a total, the share shown comes from count and total instead of percent.
 */
#include "progress_text.h"

#include <gtest/gtest.h>

namespace zvimport {
namespace {

TEST(ProgressTextTest, EstimatesTimeLeftFromThePaceSoFar) {
  struct Row {
    int percent;
    int64_t elapsedMillis;
    int64_t secondsLeft;
  };
  // The time left is elapsed * (100 - percent) / percent, rounded up to whole seconds, and -1
  // means no estimate. For 25% after 3000 ms that is 3000 * 75 / 25 = 9000 ms, so 9.
  const Row rows[] = {
      {0, 5000, -1},    // nothing read: no pace yet
      {50, 0, -1},      // no time passed
      {50, 10000, 10},  // half in 10 s: 10 s more
      {25, 3000, 9},    // a quarter in 3 s: three quarters in 9 s
      {99, 1000, 1},    // 10.1 ms left rounds up, not down to "done"
      {100, 60000, 0},  // done
      {120, 1000, 0},   // out of range is taken as done
      {-5, 1000, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.percent) + "% after " + std::to_string(row.elapsedMillis));
    ProgressSample sample;
    sample.percent = row.percent;
    sample.elapsedMillis = row.elapsedMillis;
    EXPECT_EQ(EstimateSecondsLeft(sample), row.secondsLeft);
  }
}

TEST(ProgressTextTest, FormatsDurations) {
  EXPECT_EQ(FormatDuration(0), "0:00");
  EXPECT_EQ(FormatDuration(7), "0:07");
  EXPECT_EQ(FormatDuration(754), "12:34");
  EXPECT_EQ(FormatDuration(3723), "1:02:03");
  EXPECT_EQ(FormatDuration(-3), "0:00");
}

TEST(ProgressTextTest, BarFillsInProportionAndKeepsItsWidth) {
  ProgressSample sample;
  sample.percent = 50;
  sample.count = 2000;
  sample.elapsedMillis = 2000;
  EXPECT_EQ(FormatProgressBar(sample, 10), "[#####-----]  50%  2000 elements  1000/s  0:02 left");
  sample.percent = 0;
  sample.count = 0;
  sample.elapsedMillis = 0;
  EXPECT_EQ(FormatProgressBar(sample, 10), "[----------]   0%  0 elements  --/s  --:-- left");
  sample.percent = 100;
  EXPECT_EQ(FormatProgressBar(sample, 4).substr(0, 11), "[####] 100%");
}

TEST(ProgressTextTest, PlainLineLeavesOutWhatCannotBeEstimated) {
  ProgressSample sample;
  sample.percent = 40;
  sample.count = 400;
  sample.elapsedMillis = 4000;
  EXPECT_EQ(FormatProgressLine(sample), "40% read, 400 elements, 100/s, about 0:06 left");
  // The rate needs count and time alone, so it stays when percent drops to 0 and the time left can
  // no longer be worked out.
  sample.percent = 0;
  EXPECT_EQ(FormatProgressLine(sample), "0% read, 400 elements, 100/s");
}

TEST(ProgressTextTest, FinishedSampleTellsTheTimeTaken) {
  ProgressSample sample;
  sample.percent = 99;
  sample.count = 4000;
  // The 61.6 s taken are rounded up to 1:02, but the rate, 4000 / 61.6 = 64.9, is cut to 64. The
  // bar rounds down too: 99% of two cells fills one.
  sample.elapsedMillis = 61600;
  sample.finished = true;
  EXPECT_EQ(FormatProgressLine(sample), "99% read, 4000 elements, 64/s, took 1:02");
  EXPECT_EQ(FormatProgressBar(sample, 2), "[#-]  99%  4000 elements  64/s  took 1:02");
}

TEST(ProgressTextTest, WithTheCheckedTotalShowsElementsSubmittedOutOfIt) {
  struct Row {
    const char* name;
    unsigned long count;  // the library's attempts
    int64_t total;
    int64_t submitted;
    std::string line;
  };
  const Row rows[] = {
      {"after a full chunk the count is exact", 1000, 4000, 1000,
       "25%, 1000 of 4000 elements submitted, 500/s, about 0:06 left"},
      // After a last chunk of 50 the library has made one attempt more.
      {"the attempt after a last short chunk is not an element", 251, 250, 250,
       "100%, 250 of 250 elements submitted, 125/s, about 0:00 left"},
      {"nothing yet", 0, 4000, 0, "0%, 0 of 4000 elements submitted, 0/s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgressSample sample;
    sample.percent = 37;  // of the file read: not what is shown
    sample.count = row.count;
    sample.total = row.total;
    sample.elapsedMillis = 2000;
    EXPECT_EQ(SubmittedElements(sample), row.submitted);
    EXPECT_EQ(FormatProgressLine(sample), row.line);
  }
  // percent is left unset here; the 50% shown is 2000 of 4000.
  ProgressSample half;
  half.count = 2000;
  half.total = 4000;
  half.elapsedMillis = 2000;
  EXPECT_EQ(FormatProgressBar(half, 10),
            "[#####-----]  50%  2000/4000 elements  1000/s  0:02 left");
}

}  // namespace
}  // namespace zvimport
