/*
 * Finds the save dialog among the top-level windows and works it with posted button messages, on a
 * thread that the constructor starts. Run waits for the dialog, enters the name or cancels, then
 * answers prompts until the dialog's window is gone. The stop flag and the observations are
 * atomics shared with the test's thread.
 */
#include "company/save_dialog_driver.h"

#include <dlgs.h>

namespace zb_test {
namespace {

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr DWORD kPollMs = 50;

// Message boxes of the dialog share its class and title; only the dialog has
// a file name control.
HWND FileNameControl(HWND dialog) {
  // The file name control is a combo box in some styles of the dialog and a plain edit in others.
  if (HWND combo = GetDlgItem(dialog, cmb13)) return combo;
  return GetDlgItem(dialog, edt1);
}

HWND FindWindowOfProcess(DWORD processId, bool wantDialog) {
  HWND window = nullptr;
  // Each search resumes behind the last window found, so windows of other processes or of the
  // unwanted kind are passed over.
  while ((window = FindWindowExW(nullptr, window, kDialogClass, kSaveDialogTitle)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != processId) continue;
    if ((FileNameControl(window) != nullptr) == wantDialog) return window;
  }
  return nullptr;
}

void Press(HWND window, int id) {
  // Posted, not sent: a sent press would not return while the dialog shows a modal prompt, which
  // this same thread has to answer.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

}  // namespace

SaveDialogDriver::SaveDialogDriver(std::optional<std::wstring> fileName, int promptAnswer,
                                   DWORD deadlineMs, DWORD processId)
    : processId_(processId ? processId : GetCurrentProcessId()),
      thread_(&SaveDialogDriver::Run, this, std::move(fileName), promptAnswer, deadlineMs) {}

SaveDialogDriver::~SaveDialogDriver() { Finish(); }

void SaveDialogDriver::Finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void SaveDialogDriver::Run(std::optional<std::wstring> fileName, int promptAnswer,
                           DWORD deadlineMs) {
  const ULONGLONG deadline = GetTickCount64() + deadlineMs;
  HWND dialog = nullptr;
  while (!(dialog = FindWindowOfProcess(processId_, true))) {
    // The stop flag counts only while no dialog has been found; after that the dialog is worked
    // until it closes.
    if (stop_ || GetTickCount64() > deadline) return;
    Sleep(kPollMs);
  }
  sawDialog_ = true;
  // The dialog fills its controls before it is shown; typing earlier would be
  // overwritten, so wait for it to show and read the name back.
  while (!IsWindowVisible(dialog) && IsWindow(dialog) && GetTickCount64() <= deadline) {
    Sleep(kPollMs);
  }
  Sleep(200);
  if (fileName) {
    HWND name = FileNameControl(dialog);
    std::wstring shown;
    while (shown != *fileName && GetTickCount64() <= deadline) {
      SetWindowTextW(name, fileName->c_str());
      wchar_t text[2048] = {};
      GetWindowTextW(name, text, 2048);
      shown = text;
      if (shown != *fileName) Sleep(kPollMs);
    }
    Press(dialog, IDOK);
  } else {
    Press(dialog, IDCANCEL);
  }
  while (IsWindow(dialog)) {
    if (HWND prompt = FindWindowOfProcess(processId_, false)) {
      sawPrompt_ = true;
      if (promptAnswer == IDYES) {
        Press(prompt, IDYES);
      } else {
        // Declined, or unexpected: the dialog stays, and is cancelled.
        Press(prompt, IDNO);
        Press(prompt, IDCANCEL);
        while (IsWindow(prompt) && GetTickCount64() <= deadline) Sleep(kPollMs);
        // After an unexpected prompt the dialog is left for the deadline to cancel.
        if (promptAnswer == IDNO) Press(dialog, IDCANCEL);
      }
    }
    // The flag also limits this Cancel to a single press.
    if (GetTickCount64() > deadline && !hitDeadline_) {
      hitDeadline_ = true;
      Press(dialog, IDCANCEL);
    }
    Sleep(kPollMs);
  }
}

}  // namespace zb_test
