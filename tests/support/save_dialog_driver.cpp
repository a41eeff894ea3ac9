#include "support/save_dialog_driver.h"

#include <dlgs.h>

namespace zb_test {
namespace {

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr DWORD kPollMs = 50;
// A message box's text control.
constexpr int kQuestionTextId = 0xFFFF;

std::wstring TextOf(HWND window) {
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return text;
}

// Message boxes share the dialog's class, and while it is torn down the
// dialog itself may still be found without its controls: each is known by
// what it has, never by what it lacks.
HWND FileNameControl(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, cmb13)) return combo;
  return GetDlgItem(dialog, edt1);
}

bool IsSaveDialog(HWND window) {
  return TextOf(window) == kSaveDialogTitle && FileNameControl(window) != nullptr;
}

// A question of the dialog's (owned by it) or of the library's (under the
// dialog's title): a box with a Yes button.
bool IsQuestion(HWND window) {
  if (GetDlgItem(window, IDYES) == nullptr || FileNameControl(window) != nullptr) return false;
  const HWND owner = GetWindow(window, GW_OWNER);
  return (owner != nullptr && TextOf(owner) == kSaveDialogTitle) ||
         TextOf(window) == kSaveDialogTitle;
}

struct Search {
  DWORD processId;
  bool wantDialog;
  HWND skip;
  HWND found;
};

BOOL CALLBACK Consider(HWND window, LPARAM context) {
  Search& search = *reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search.processId || window == search.skip || !IsWindowVisible(window)) {
    return TRUE;
  }
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (std::wstring(className) != kDialogClass) return TRUE;
  if (search.wantDialog ? IsSaveDialog(window) : IsQuestion(window)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindWindowOfProcess(DWORD processId, bool wantDialog, HWND skip) {
  Search search{processId, wantDialog, skip, nullptr};
  EnumWindows(&Consider, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Press(HWND window, int id) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void Decline(HWND question) {
  Press(question, IDNO);
  Press(question, IDCANCEL);
}

std::vector<UserAnswer> ScriptOf(std::optional<std::wstring> fileName, int promptAnswer) {
  if (!fileName) return {UserAnswer::Cancel()};
  std::vector<UserAnswer> script = {UserAnswer::Type(std::move(*fileName))};
  if (promptAnswer == IDYES) script.push_back(UserAnswer::Answer(IDYES));
  if (promptAnswer == IDNO) {
    script.push_back(UserAnswer::Answer(IDNO));
    script.push_back(UserAnswer::Cancel());
  }
  return script;
}

}  // namespace

SaveDialogDriver::SaveDialogDriver(std::vector<UserAnswer> script, DWORD deadlineMs,
                                   DWORD processId)
    : processId_(processId ? processId : GetCurrentProcessId()),
      thread_(&SaveDialogDriver::Run, this, std::move(script), deadlineMs) {}

SaveDialogDriver::SaveDialogDriver(std::optional<std::wstring> fileName, int promptAnswer,
                                   DWORD deadlineMs, DWORD processId)
    : SaveDialogDriver(ScriptOf(std::move(fileName), promptAnswer), deadlineMs, processId) {}

HWND SaveDialogDriver::FindSaveDialog(HWND skip) const {
  return FindWindowOfProcess(processId_, true, skip);
}

HWND SaveDialogDriver::FindQuestion(HWND skip) const {
  return FindWindowOfProcess(processId_, false, skip);
}

SaveDialogDriver::~SaveDialogDriver() { Finish(); }

void SaveDialogDriver::Finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void SaveDialogDriver::Run(std::vector<UserAnswer> script, DWORD deadlineMs) {
  const ULONGLONG deadline = GetTickCount64() + deadlineMs;
  std::size_t next = 0;
  // The dialog last answered with OK or Cancel: it may still be on screen
  // while it closes, and is no new dialog to answer.
  HWND closing = nullptr;
  HWND lastDialog = nullptr;
  HWND lastDialogOwner = nullptr;
  // The question last answered, until it has gone.
  HWND answered = nullptr;
  for (; !stop_; Sleep(kPollMs)) {
    if (answered && !IsWindow(answered)) answered = nullptr;
    if (GetTickCount64() > deadline) {
      if (HWND question = FindQuestion(nullptr)) {
        hitDeadline_ = true;
        Decline(question);
      }
      if (HWND dialog = FindSaveDialog(nullptr)) {
        hitDeadline_ = true;
        Press(dialog, IDCANCEL);
      }
      continue;
    }
    if (HWND question = FindQuestion(answered)) {
      sawPrompt_ = true;
      const HWND owner = GetWindow(question, GW_OWNER);
      questions_.push_back({TextOf(GetDlgItem(question, kQuestionTextId)),
                            owner != nullptr && owner == lastDialog, owner == lastDialogOwner});
      int button = IDNO;
      if (next < script.size() && script[next].atQuestion) {
        button = script[next++].button;
      } else {
        offScript_ = true;
      }
      if (button == IDYES) {
        Press(question, IDYES);
      } else {
        Decline(question);
        // Declined, the dialog's own question leaves the dialog open.
        if (owner == closing) closing = nullptr;
      }
      answered = question;
      continue;
    }
    // The dialog is not to be touched while its question is still up.
    if (answered) continue;
    HWND dialog = FindSaveDialog(closing);
    if (!dialog) continue;
    sawDialog_ = true;
    lastDialog = dialog;
    lastDialogOwner = GetWindow(dialog, GW_OWNER);
    // The dialog fills its controls as it is shown; typing earlier would be
    // overwritten.
    Sleep(200);
    HWND name = FileNameControl(dialog);
    namesShown_.push_back(TextOf(name));
    std::optional<std::wstring> typed;
    if (next < script.size() && !script[next].atQuestion) {
      typed = script[next++].typed;
    } else {
      offScript_ = true;
    }
    if (typed) {
      std::wstring shown;
      while (shown != *typed && GetTickCount64() <= deadline && IsWindow(dialog)) {
        SetWindowTextW(name, typed->c_str());
        shown = TextOf(name);
        if (shown != *typed) Sleep(kPollMs);
      }
      Press(dialog, IDOK);
    } else {
      Press(dialog, IDCANCEL);
    }
    closing = dialog;
  }
}

}  // namespace zb_test
