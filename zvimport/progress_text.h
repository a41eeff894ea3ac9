#pragma once

// The words and the bar of an import's progress, apart from where they are
// drawn, so that the arithmetic can be checked without a console.

#include <cstdint>
#include <string>

namespace zvimport {

struct ProgressSample {
  int percent = 0;            // of the file read, as the library reports it
  unsigned long count = 0;    // element reads the library has attempted
  int64_t elapsedMillis = 0;  // since the import began
  // Request elements in the document, as the check counted them; 0 when
  // unknown (--no-check). With it, the sample shows elements submitted out
  // of that total instead of the library's own figures, which count
  // attempts: one more than the elements after a last chunk of fewer than
  // 100, and the percent of the file read, which stops short of 100.
  int64_t total = 0;
  // The import has returned: the time it took replaces the estimate.
  bool finished = false;
};

// Request elements submitted: the library's count, held to the total.
int64_t SubmittedElements(const ProgressSample& sample);

// "[##########----------]  50%  2000/4000 elements  1000/s  0:02 left",
// |barWidth| cells between the brackets ("2000 elements" without a total).
// Rate and time left are left out (shown as "--") until there is something
// to estimate them from; a finished sample ends in "took 0:04" instead.
std::string FormatProgressBar(const ProgressSample& sample, int barWidth);

// One plain line for a log: "50%, 2000 of 4000 elements submitted, 1000/s,
// about 0:02 left" ("50% read, 2000 elements, ..." without a total), or
// "..., took 0:04" when finished.
std::string FormatProgressLine(const ProgressSample& sample);

// "0:07", "12:34", "1:02:03".
std::string FormatDuration(int64_t seconds);

// Seconds the rest should take at the pace so far; -1 when the pace is not
// known yet (nothing done, or no time passed).
int64_t EstimateSecondsLeft(const ProgressSample& sample);

}  // namespace zvimport
