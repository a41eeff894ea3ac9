#pragma once

// The words and the bar of an import's progress, apart from where they are
// drawn, so that the arithmetic can be checked without a console.

#include <cstdint>
#include <string>

namespace zvimport {

struct ProgressSample {
  int percent = 0;            // of the file read, as the library reports it
  unsigned long count = 0;    // request elements the library has counted
  int64_t elapsedMillis = 0;  // since the import began
  // The import has returned: the time it took replaces the estimate. (The
  // last report may say 99%: the document's closing tags are never read.)
  bool finished = false;
};

// "[##########----------]  50%  2000 elements  1000/s  0:02 left", |barWidth|
// cells between the brackets. Rate and time left are left out (shown as
// "--") until there is something to estimate them from; a finished sample
// ends in "took 0:04" instead.
std::string FormatProgressBar(const ProgressSample& sample, int barWidth);

// One plain line for a log: "50% read, 2000 elements, 1000/s, about 0:02 left",
// or "..., took 0:04" when finished.
std::string FormatProgressLine(const ProgressSample& sample);

// "0:07", "12:34", "1:02:03".
std::string FormatDuration(int64_t seconds);

// Seconds the rest of the file should take at the pace so far; -1 when the
// pace is not known yet (nothing read, or no time passed).
int64_t EstimateSecondsLeft(const ProgressSample& sample);

}  // namespace zvimport
