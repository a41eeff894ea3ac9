#include "interrupt_handler.h"

#include <windows.h>

#include <atomic>

#include "exit_codes.h"
#include "json_object.h"

namespace zvimport {

namespace {

std::atomic<InterruptHandler*> active{nullptr};

}  // namespace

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

InterruptHandler::InterruptHandler(const ProgressDisplay& progress, bool json,
                                   std::function<void()> beforeExit)
    : progress_(progress), json_(json), beforeExit_(std::move(beforeExit)) {
  active = this;
  SetConsoleCtrlHandler(&OnControl, TRUE);
}

InterruptHandler::~InterruptHandler() {
  SetConsoleCtrlHandler(&OnControl, FALSE);
  active = nullptr;
}

BOOL WINAPI InterruptHandler::OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterruptHandler* handler = active;
  if (!handler) return FALSE;
  const std::optional<int64_t> submitted = handler->progress_.submitted();
  const int64_t total = handler->progress_.total();
  const std::string nextStep = "make a new company file and import the whole document into it";
  Err().WriteUtf8("\nzvimport: " + InterruptedText(submitted, total) +
                  "\nzvimport: what to do: " + nextStep + "\n");
  if (handler->json_) {
    JsonObject json;
    json.AddBool("ok", false)
        .AddBool("interrupted", true)
        .AddNumber("elements_submitted", submitted)
        .AddNumber("elements_total", total > 0 ? std::optional<int64_t>(total) : std::nullopt)
        .AddNumber("exit_code", static_cast<int64_t>(kExitInterrupted))
        .AddText("next_step", nextStep);
    Out().WriteUtf8(json.Text() + "\n");
  }
  if (handler->beforeExit_) handler->beforeExit_();
  // At once, from this thread: the import's thread is inside the library
  // and may hold locks that an orderly exit would wait for.
  TerminateProcess(GetCurrentProcess(), kExitInterrupted);
  return TRUE;
}

}  // namespace zvimport
