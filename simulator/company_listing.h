#pragma once

// What the separate product says about a company: in its window and for
// --print.

#include <string>
#include <utility>
#include <vector>

#include "simulator.h"

namespace zsim {

// The number of records of each kind, kinds in the order of their first
// record.
std::vector<std::pair<std::wstring, size_t>> RecordsByKind(const Company& company);

// The company's name as its window title shows it: the file's name without
// folder and ".zvw"; empty for a company that has no file.
std::wstring CompanyName(const Company& company);

// The --print text, LF line ends:
//   Company file: PATH
//   Accounts: N
//     NAME            (one line per account)
//   Records: N
//   KIND: N         (one line per kind, as RecordsByKind orders them)
std::wstring CompanyListing(const Company& company);

}  // namespace zsim
