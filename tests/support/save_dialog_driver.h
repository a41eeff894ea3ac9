#pragma once

// Plays the user at the company file save dialog from a second thread: works
// through a script of answers, one for each window that comes up (the
// dialog: type a name and press OK, or press Cancel; a question: Yes or No),
// and notes what it saw. It never lets a test hang: a window the script has
// no answer for is declined or cancelled, whatever is still open at the
// deadline is cancelled, and the test can see both.

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zb_test {

inline constexpr wchar_t kSaveDialogTitle[] = L"Create New Zentavo File";

// One answer of the script.
struct UserAnswer {
  // At the dialog: the name to type and confirm, or nullopt to cancel.
  static UserAnswer Type(std::wstring name) { return {false, std::move(name), 0}; }
  static UserAnswer Cancel() { return {false, std::nullopt, 0}; }
  // At a question: IDYES or IDNO.
  static UserAnswer Answer(int button) { return {true, std::nullopt, button}; }

  bool atQuestion;
  std::optional<std::wstring> typed;
  int button;
};

// A question that came up, as the user saw it.
struct SeenQuestion {
  std::wstring text;
  // Owned by the save dialog (the dialog's own question), or else by the
  // window that owned the dialog.
  bool ownedByDialog;
  bool ownedAsTheDialog;
};

class SaveDialogDriver {
 public:
  // The windows are looked for in the process |processId| (0: this one).
  explicit SaveDialogDriver(std::vector<UserAnswer> script, DWORD deadlineMs = 20000,
                            DWORD processId = 0);
  // |fileName| typed and confirmed; nullopt presses Cancel. A question is
  // unexpected unless |promptAnswer| is IDYES or IDNO; after IDNO the dialog
  // is cancelled.
  explicit SaveDialogDriver(std::optional<std::wstring> fileName, int promptAnswer = 0,
                            DWORD deadlineMs = 20000, DWORD processId = 0);
  SaveDialogDriver(const SaveDialogDriver&) = delete;
  SaveDialogDriver& operator=(const SaveDialogDriver&) = delete;
  // Stops waiting for a window that has not come, and joins.
  ~SaveDialogDriver();

  // Stops waiting and joins; the observations below are final after it.
  void Finish();

  bool sawDialog() const { return sawDialog_; }
  // The deadline passed with the dialog (or one of its questions) still open.
  bool hitDeadline() const { return hitDeadline_; }
  // A question came up.
  bool sawPrompt() const { return sawPrompt_; }
  // A window came up that the script had no answer for, or the script's
  // answer was for the other kind of window.
  bool offScript() const { return offScript_; }
  // Read after Finish: the file name each dialog showed as it came up, and
  // every question, in order.
  const std::vector<std::wstring>& namesShown() const { return namesShown_; }
  const std::vector<SeenQuestion>& questions() const { return questions_; }

 private:
  void Run(std::vector<UserAnswer> script, DWORD deadlineMs);
  HWND FindSaveDialog(HWND skip) const;
  HWND FindQuestion(HWND skip) const;

  std::atomic<bool> stop_{false};
  std::atomic<bool> sawDialog_{false};
  std::atomic<bool> hitDeadline_{false};
  std::atomic<bool> sawPrompt_{false};
  std::atomic<bool> offScript_{false};
  std::vector<std::wstring> namesShown_;
  std::vector<SeenQuestion> questions_;
  DWORD processId_;
  std::thread thread_;
};

}  // namespace zb_test
