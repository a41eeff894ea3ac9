#pragma once

// Plays the user at the company file save dialog from a second thread: waits
// for the dialog, types a file name and presses OK, or presses Cancel. It
// never lets a test hang: whatever is still open at the deadline is
// cancelled, and the test can see that it was.

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace zb_test {

inline constexpr wchar_t kSaveDialogTitle[] = L"Create New Zentavo File";

class SaveDialogDriver {
 public:
  // |fileName| typed and confirmed; nullopt presses Cancel. A question the
  // dialog asks (a message box of its own) is unexpected unless
  // |promptAnswer| is IDYES or IDNO; after IDNO the dialog is cancelled.
  // The dialog is looked for in the process |processId| (0: this one).
  explicit SaveDialogDriver(std::optional<std::wstring> fileName, int promptAnswer = 0,
                            DWORD deadlineMs = 20000, DWORD processId = 0);
  SaveDialogDriver(const SaveDialogDriver&) = delete;
  SaveDialogDriver& operator=(const SaveDialogDriver&) = delete;
  // Stops waiting for a dialog that has not come, and joins.
  ~SaveDialogDriver();

  // Stops waiting and joins; the observations below are final after it.
  void Finish();

  bool sawDialog() const { return sawDialog_; }
  // The deadline passed with the dialog (or one of its prompts) still open.
  bool hitDeadline() const { return hitDeadline_; }
  // The dialog asked a question.
  bool sawPrompt() const { return sawPrompt_; }

 private:
  void Run(std::optional<std::wstring> fileName, int promptAnswer, DWORD deadlineMs);

  std::atomic<bool> stop_{false};
  std::atomic<bool> sawDialog_{false};
  std::atomic<bool> hitDeadline_{false};
  std::atomic<bool> sawPrompt_{false};
  DWORD processId_;
  std::thread thread_;
};

}  // namespace zb_test
