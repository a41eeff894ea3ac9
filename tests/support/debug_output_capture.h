#pragma once

// Collects the lines that code on any thread of this process writes with
// OutputDebugStringA while the capture lives. OutputDebugStringA raises a
// debug-print exception, which a vectored handler sees before anyone else.

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace zb_test {

class DebugOutputCapture {
 public:
  DebugOutputCapture() {
    Instance() = this;
    handler_ = AddVectoredExceptionHandler(1, &DebugOutputCapture::Handle);
  }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
  ~DebugOutputCapture() {
    RemoveVectoredExceptionHandler(handler_);
    Instance() = nullptr;
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  // Only the lines that begin with |prefix|.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const auto& line : Lines()) {
      if (line.compare(0, prefix.size(), prefix) == 0) matching.push_back(line);
    }
    return matching;
  }

 private:
  static DebugOutputCapture*& Instance() {
    static DebugOutputCapture* instance = nullptr;
    return instance;
  }

  static LONG CALLBACK Handle(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    DebugOutputCapture* self = Instance();
    if (self && record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
      const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
      std::string line(text, length > 0 ? length - 1 : 0);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->lines_.push_back(line);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  PVOID handler_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace zb_test
