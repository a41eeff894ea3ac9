#include "import_progress.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace zvimport {

namespace {

// A console redraw costs a few system calls; ten a second looks live.
constexpr uint64_t kConsoleRedrawMillis = 100;
// A log gets one line every few seconds.
constexpr uint64_t kPlainLineMillis = 3000;
constexpr int kBarWidth = 30;
constexpr int kMinimumBarWidth = 5;

}  // namespace

std::atomic<ProgressDisplay*> ProgressDisplay::current_{nullptr};

ProgressDisplay::ProgressDisplay(OutputStream* out, std::wstring label, int64_t total)
    : out_(out),
      label_(std::move(label)),
      startTicks_(GetTickCount64()),
      lastReportTicks_(startTicks_) {
  sample_.total = total;
  current_ = this;
}

ProgressDisplay::~ProgressDisplay() {
  ProgressDisplay* self = this;
  current_.compare_exchange_strong(self, nullptr);
}

ProgressCallback ProgressDisplay::Callback() { return &Forward; }

void ZENTAVOBRIDGE_STDCALL ProgressDisplay::Forward(int percent, unsigned long count) {
  // Nothing may be thrown back into the library, which would take it for a
  // failure of its own; a report that cannot be drawn is simply lost.
  try {
    if (ProgressDisplay* progress = current_) progress->Report(percent, count);
  } catch (...) {
  }
}

std::optional<int64_t> ProgressDisplay::submitted() const {
  const int64_t value = submitted_;
  if (value < 0) return std::nullopt;
  return value;
}

void ProgressDisplay::Report(int percent, unsigned long count) {
  const uint64_t now = GetTickCount64();
  lastReportTicks_ = now;
  sample_.percent = percent;
  sample_.count = count;
  sample_.elapsedMillis = static_cast<int64_t>(now - startTicks_);
  submitted_ = SubmittedElements(sample_);
  if (!out_) return;
  const uint64_t interval = out_->IsConsole() ? kConsoleRedrawMillis : kPlainLineMillis;
  if (drawn_ && now - lastDrawTicks_ < interval) return;
  lastDrawTicks_ = now;
  Draw(false);
}

void ProgressDisplay::Finish(bool succeeded) {
  if (succeeded && sample_.total > 0) {
    sample_.count = static_cast<unsigned long>(sample_.total);
    submitted_ = sample_.total;
  }
  if (submitted_ < 0 && !succeeded) return;
  if (succeeded) sample_.percent = 100;
  sample_.elapsedMillis = static_cast<int64_t>(GetTickCount64() - startTicks_);
  sample_.finished = true;
  // A document without request elements reports nothing, and draws nothing.
  if (out_ && submitted_ >= 0) Draw(true);
}

void ProgressDisplay::Draw(bool final) {
  drawn_ = true;
  if (out_->IsConsole()) {
    std::wstring line = label_ + L" " + Utf8ToWide(FormatProgressBar(sample_, kBarWidth));
    // A line as wide as the console wraps, and "\r" then redraws only its
    // second half: narrow the bar, and cut what still does not fit.
    const int columns = out_->Columns();
    if (columns > 0 && static_cast<int>(line.size()) >= columns) {
      const int excess = static_cast<int>(line.size()) - columns + 1;
      const int barWidth = std::max(kMinimumBarWidth, kBarWidth - excess);
      line = label_ + L" " + Utf8ToWide(FormatProgressBar(sample_, barWidth));
      if (static_cast<int>(line.size()) >= columns) line.resize(static_cast<size_t>(columns - 1));
    }
    const size_t width = line.size();
    // Blanks over what a longer previous line left behind.
    if (width < lastWidth_) line.append(lastWidth_ - width, L' ');
    lastWidth_ = width;
    out_->Write(L"\r" + line + (final ? L"\n" : L""));
    return;
  }
  out_->Write(label_ + L": " + Utf8ToWide(FormatProgressLine(sample_)) + L"\n");
}

CheckProgress::CheckProgress(OutputStream* out, std::wstring name, int64_t size)
    : out_(out), name_(std::move(name)), size_(size) {
  if (out_) thread_ = std::thread([this] { Run(); });
}

CheckProgress::~CheckProgress() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

void CheckProgress::Run() {
  constexpr auto kFirstLine = std::chrono::seconds(1);
  const auto interval = out_->IsConsole() ? std::chrono::seconds(1) : std::chrono::seconds(5);
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  bool drawn = false;
  auto wait = kFirstLine;
  while (!stop_.wait_for(lock, wait, [this] { return stopping_; })) {
    wait = interval;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    const std::wstring line = L"checking '" + name_ + L"' (" +
                              std::to_wstring(size_ / (1024 * 1024)) + L" MiB): " +
                              std::to_wstring(seconds) + L" s";
    out_->Write(out_->IsConsole() ? L"\r" + line : line + L"\n");
    drawn = true;
  }
  if (drawn && out_->IsConsole()) out_->Write(L"\n");
}

}  // namespace zvimport
