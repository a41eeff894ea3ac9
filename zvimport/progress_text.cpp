/*
 * Turns one progress sample into a bar or a log line, using integer arithmetic throughout. When
 * the total is known, percent, rate and time left are worked out from submitted elements;
 * otherwise they rest on the library's percent and raw count. Both formats draw on the same
 * helpers, so they agree on the figures for a given sample. Nothing is kept between calls, so the
 * estimate uses the average pace since the start.
 */
#include "progress_text.h"

#include <algorithm>

namespace zvimport {

namespace {

int ClampPercent(int percent) { return std::min(100, std::max(0, percent)); }

// With a total the library's percent is ignored. The division rounds down, so 1999 of 2000 shows
// 99% and 100% appears only when all elements are submitted.
int ShownPercent(const ProgressSample& sample) {
  if (sample.total <= 0) return ClampPercent(sample.percent);
  return static_cast<int>(SubmittedElements(sample) * 100 / sample.total);
}

std::string RateText(const ProgressSample& sample) {
  // Also keeps the division below from dividing by zero.
  if (sample.elapsedMillis <= 0) return "--/s";
  const int64_t done =
      sample.total > 0 ? SubmittedElements(sample) : static_cast<int64_t>(sample.count);
  return std::to_string(done * 1000 / sample.elapsedMillis) + "/s";
}

std::string TookText(const ProgressSample& sample) {
  // Adding half a second rounds to the nearest second: 3600 ms becomes 4 and 3499 ms becomes 3.
  return "took " + FormatDuration((sample.elapsedMillis + 500) / 1000);
}

std::string LeftText(const ProgressSample& sample) {
  if (sample.finished) return TookText(sample);
  const int64_t left = EstimateSecondsLeft(sample);
  return left < 0 ? "--:-- left" : FormatDuration(left) + " left";
}

}  // namespace

int64_t SubmittedElements(const ProgressSample& sample) {
  const auto count = static_cast<int64_t>(sample.count);
  // The count can run past the total, as with 251 attempts for 250 elements; the cap keeps the
  // percentage from exceeding 100.
  return sample.total > 0 ? std::min(count, sample.total) : count;
}

std::string FormatDuration(int64_t seconds) {
  // For 3723 seconds the steps below give 1 hour, 2 minutes and 3 seconds, "1:02:03". Minutes are
  // padded only after an hour, so 7 seconds gives "0:07".
  if (seconds < 0) seconds = 0;
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  const int64_t rest = seconds % 60;
  std::string text;
  if (hours > 0) {
    text = std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes);
  } else {
    text = std::to_string(minutes);
  }
  return text + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

int64_t EstimateSecondsLeft(const ProgressSample& sample) {
  // The parts done and to do: elements against the total when it is known,
  // else percent of the file read.
  int64_t done = ClampPercent(sample.percent);
  int64_t whole = 100;
  if (sample.total > 0) {
    done = SubmittedElements(sample);
    whole = sample.total;
  } else if (sample.percent >= 100) {
    done = 100;
  }
  // Tested before the elapsed time, so finished work gives 0 rather than -1 even if no time has
  // passed.
  if (done >= whole) return 0;
  if (done <= 0 || sample.elapsedMillis <= 0) return -1;
  // Rounded up: "0:00 left" should mean done.
  const int64_t millisLeft = sample.elapsedMillis * (whole - done) / done;
  return (millisLeft + 999) / 1000;
}

std::string FormatProgressBar(const ProgressSample& sample, int barWidth) {
  const int percent = ShownPercent(sample);
  // The percent lies within 0 to 100, so the filled cells never exceed the width and the rest is
  // not negative. barWidth itself must not be negative.
  const int filled = barWidth * percent / 100;
  std::string text = "[";
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(barWidth - filled), '-');
  text += "] ";
  const std::string percentText = std::to_string(percent) + "%";
  // Pads the percent to four characters, so the text after it does not shift as the number grows
  // from "7%" to "100%".
  text.append(4 - std::min<size_t>(4, percentText.size()), ' ');
  text += percentText + "  " + std::to_string(SubmittedElements(sample));
  if (sample.total > 0) text += "/" + std::to_string(sample.total);
  text += " elements  " + RateText(sample) + "  " + LeftText(sample);
  return text;
}

std::string FormatProgressLine(const ProgressSample& sample) {
  std::string text = std::to_string(ShownPercent(sample)) + "%";
  if (sample.total > 0) {
    text += ", " + std::to_string(SubmittedElements(sample)) + " of " +
            std::to_string(sample.total) + " elements submitted, ";
  } else {
    text += " read, " + std::to_string(sample.count) + " elements, ";
  }
  text += RateText(sample);
  if (sample.finished) return text + ", " + TookText(sample);
  const int64_t left = EstimateSecondsLeft(sample);
  // An unknown pace drops the phrase altogether, where the bar shows dashes to fill the place.
  if (left >= 0) text += ", about " + FormatDuration(left) + " left";
  return text;
}

}  // namespace zvimport
