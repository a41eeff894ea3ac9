#pragma once

// The state of one simulated product, shared by whatever runs it (the
// in-process Simulator or the separate ZentavoSim program) and every COM
// object it hands out. The objects hold it by shared_ptr, so that a reference
// the caller leaks never points into a destroyed product.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simulator.h"

namespace zsim {

struct ProductState {
  Company company;
  Faults faults;
  std::vector<JournalEntry> journal;
  // Off in the separate product, whose journal goes to a file (if anywhere)
  // and would otherwise grow for as long as it runs.
  bool keepJournal = true;
  // After every request document that changed the company, add what it
  // added to the company's file, so that a product that dies loses nothing
  // it accepted. Needs a company path.
  bool persistCompany = false;

  // Called after every journal entry is made, with the state already
  // updated.
  std::function<void(const JournalEntry&)> observer;
  // Called as a submission begins, with its number.
  std::function<void(unsigned)> beforeSubmission;

  long liveObjects = 0;
  long references = 0;
  long objectsCreated = 0;
  // IClassFactory::LockServer(TRUE) calls not yet undone.
  long serverLocks = 0;

  unsigned submissions = 0;
  std::set<std::wstring> openTickets;
  unsigned ticketsIssued = 0;
  bool connected = false;

  // Calls of each operation so far, for Faults::failCalls.
  std::map<std::wstring, unsigned> calls;

  // Faults::observeCall must leave the journal as it is.
  void Log(const wchar_t* operation, std::vector<std::optional<std::wstring>> arguments,
           HRESULT result) {
    JournalEntry entry{operation, std::move(arguments), result};
    if (observer) observer(entry);
    if (faults.observeCall) faults.observeCall(entry);
    if (keepJournal) journal.push_back(std::move(entry));
  }

  // Counts a call of |operation|; the failure that Faults::failCalls injects
  // into it, if any.
  std::optional<CallFailure> CountCall(const wchar_t* operation) {
    const unsigned number = ++calls[operation];
    for (const CallFailure& failure : faults.failCalls) {
      if (failure.operation == operation && failure.number == number) return failure;
    }
    return std::nullopt;
  }
};

}  // namespace zsim
