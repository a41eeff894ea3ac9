#pragma once

// The state shared by a Simulator and every COM object it hands out. The
// objects hold it by shared_ptr, so that a reference the caller leaks never
// points into a destroyed simulator.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "simulator.h"

namespace zsim {

struct Simulator::State {
  Company company;
  Faults faults;
  std::vector<JournalEntry> journal;

  long liveObjects = 0;
  long references = 0;
  long objectsCreated = 0;

  unsigned submissions = 0;
  std::set<std::wstring> openTickets;
  unsigned ticketsIssued = 0;
  bool connected = false;

  // Calls of each operation so far, for Faults::failCalls. The observer of
  // Faults::observeCall must leave the journal as it is.
  std::map<std::wstring, unsigned> calls;

  void Log(const wchar_t* operation, std::vector<std::optional<std::wstring>> arguments,
           HRESULT result) {
    journal.push_back(JournalEntry{operation, std::move(arguments), result});
    if (faults.observeCall) faults.observeCall(journal.back());
  }

  // Counts a call of |operation|; the failure that Faults::failCalls injects
  // into it, or null.
  std::optional<CallFailure> CountCall(const wchar_t* operation) {
    const unsigned number = ++calls[operation];
    for (const CallFailure& failure : faults.failCalls) {
      if (failure.operation == operation && failure.number == number) return failure;
    }
    return std::nullopt;
  }
};

}  // namespace zsim
