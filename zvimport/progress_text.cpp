#include "progress_text.h"

#include <algorithm>

namespace zvimport {

namespace {

int ClampPercent(int percent) { return std::min(100, std::max(0, percent)); }

std::string RateText(const ProgressSample& sample) {
  if (sample.elapsedMillis <= 0) return "--/s";
  const int64_t perSecond = static_cast<int64_t>(sample.count) * 1000 / sample.elapsedMillis;
  return std::to_string(perSecond) + "/s";
}

std::string TookText(const ProgressSample& sample) {
  return "took " + FormatDuration((sample.elapsedMillis + 500) / 1000);
}

std::string LeftText(const ProgressSample& sample) {
  if (sample.finished) return TookText(sample);
  const int64_t left = EstimateSecondsLeft(sample);
  return left < 0 ? "--:-- left" : FormatDuration(left) + " left";
}

}  // namespace

std::string FormatDuration(int64_t seconds) {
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
  const int percent = ClampPercent(sample.percent);
  if (percent == 100) return 0;
  if (percent == 0 || sample.elapsedMillis <= 0) return -1;
  // Rounded up: "0:00 left" should mean done.
  const int64_t millisLeft = sample.elapsedMillis * (100 - percent) / percent;
  return (millisLeft + 999) / 1000;
}

std::string FormatProgressBar(const ProgressSample& sample, int barWidth) {
  const int percent = ClampPercent(sample.percent);
  const int filled = barWidth * percent / 100;
  std::string text = "[";
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(barWidth - filled), '-');
  text += "] ";
  const std::string percentText = std::to_string(percent) + "%";
  text.append(4 - std::min<size_t>(4, percentText.size()), ' ');
  text += percentText + "  " + std::to_string(sample.count) + " elements  " + RateText(sample) +
          "  " + LeftText(sample);
  return text;
}

std::string FormatProgressLine(const ProgressSample& sample) {
  std::string text = std::to_string(ClampPercent(sample.percent)) + "% read, " +
                     std::to_string(sample.count) + " elements, " + RateText(sample);
  if (sample.finished) return text + ", " + TookText(sample);
  const int64_t left = EstimateSecondsLeft(sample);
  if (left >= 0) text += ", about " + FormatDuration(left) + " left";
  return text;
}

}  // namespace zvimport
