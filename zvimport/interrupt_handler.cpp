/*
 * Decides what a Ctrl+C does from what the handler has been told so far. The constructor registers
 * OnControl with the console, and the static |active| leads that plain callback back to the
 * object. Until EnterImport is called, a press ends the process through EndAtOnce; afterwards the
 * first press calls the library's cancel function and the next one ends the process. The system
 * runs OnControl on a thread of its own, so the state it shares with the command's thread is held
 * in atomics.
 */
#include "interrupt_handler.h"

#include <windows.h>

#include "exit_codes.h"
#include "json_object.h"

namespace zvimport {

namespace {

// Holds one handler at a time: a second one constructed would take the first one's place.
std::atomic<InterruptHandler*> active{nullptr};

}  // namespace

// Without a count the text admits that the number is unknown; a |total| of 0 leaves out the " of
// N" part, so 5 and 0 give "interrupted after 5 request elements had been submitted; ...".
std::string InterruptedText(const std::optional<int64_t>& submitted, int64_t total) {
  std::string text = "interrupted ";
  if (!submitted) {
    text += "while the import ran; how many request elements Zentavo accepted is not known";
  } else {
    text += "after " + std::to_string(*submitted);
    if (total > 0) text += " of " + std::to_string(total);
    text += std::string(" request ") + (*submitted == 1 ? "element" : "elements") +
            " had been submitted; the company keeps them";
  }
  return text;
}

bool SystemCancelsCallsInFlight() {
  // Wine accepts CoEnableCallCancellation but has no CoCancelCall.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this name and the one in Windows does not, so finding it identifies Wine.
  return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
}

InterruptHandler::InterruptHandler(bool json, std::function<void()> beforeExit)
    : json_(json), beforeExit_(std::move(beforeExit)) {
  // Set before registering, so that the first event already finds the handler; the destructor goes
  // the other way round.
  active = this;
  SetConsoleCtrlHandler(&OnControl, TRUE);
}

InterruptHandler::~InterruptHandler() {
  SetConsoleCtrlHandler(&OnControl, FALSE);
  active = nullptr;
}

void InterruptHandler::EnterImport(const ProgressDisplay& progress, CancelImportFunction cancel) {
  // Only the address is kept and it is never cleared, so |progress| must outlive any later Ctrl+C
  // or EndAtOnce. A press between these two stores finds no cancel function yet and ends the
  // process at once.
  progress_ = &progress;
  cancel_ = cancel;
}

void InterruptHandler::EndAtOnce(const std::string& cause, int exitCode,
                                 const std::string& nextStep) const {
  const ProgressDisplay* progress = progress_;
  // No display means the import never began, hence a certain 0. A display without a report gives
  // no value, which the JSON shows as null.
  const std::optional<int64_t> submitted =
      progress ? progress->submitted() : std::optional<int64_t>(0);
  const int64_t total = progress ? progress->total() : 0;
  Err().WriteUtf8("\nzvimport: " + cause + "\nzvimport: what to do: " + nextStep + "\n");
  if (json_) {
    JsonObject json;
    json.AddBool("ok", false)
        .AddBool("interrupted", exitCode == kExitInterrupted)
        .AddNumber("elements_submitted", submitted)
        .AddNumber("elements_total", total > 0 ? std::optional<int64_t>(total) : std::nullopt)
        .AddNumber("exit_code", static_cast<int64_t>(exitCode))
        .AddText("cause", cause)
        .AddText("next_step", nextStep);
    Out().WriteUtf8(json.Text() + "\n");
  }
  // TerminateProcess runs no destructors, so this is the last chance to clean up.
  if (beforeExit_) beforeExit_();
  // At once, from this thread: the import's thread is inside the library
  // and may hold locks that an orderly exit would wait for.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  // Reached only if TerminateProcess returns; it keeps the promise of [[noreturn]], on which
  // OnControl relies when it goes on after its checks.
  ExitProcess(static_cast<UINT>(exitCode));
}

BOOL WINAPI InterruptHandler::OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterruptHandler* handler = active;
  if (!handler) return FALSE;
  const ProgressDisplay* progress = handler->progress_;
  if (!progress) {
    handler->EndAtOnce("interrupted while the document was checked; nothing reached Zentavo",
                       kExitInterrupted);
  }
  const CancelImportFunction cancel = handler->cancel_;
  // exchange returns the old value: false on the first press, which goes on to cancel, and true on
  // the next, which ends the process here.
  if (!cancel || handler->interrupted_.exchange(true)) {
    handler->EndAtOnce(InterruptedText(progress->submitted(), progress->total()), kExitInterrupted);
  }
  cancel();
  std::string text =
      "\nzvimport: stopping: the import ends before its next chunk and closes its session in "
      "Zentavo; press Ctrl+C again to exit at once\n";
  if (!SystemCancelsCallsInFlight()) {
    text +=
        "zvimport: this system cannot cancel a call that Zentavo has not answered yet: should "
        "Zentavo not answer, press Ctrl+C again\n";
  }
  Err().WriteUtf8(text);
  return TRUE;
}

}  // namespace zvimport
