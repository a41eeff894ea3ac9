#pragma once

// The state shared by a Simulator and every COM object it hands out. The
// objects hold it by shared_ptr, so that a reference the caller leaks never
// points into a destroyed simulator.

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

  void Log(const wchar_t* operation, std::vector<std::optional<std::wstring>> arguments,
           HRESULT result) {
    journal.push_back(JournalEntry{operation, std::move(arguments), result});
  }
};

}  // namespace zsim
