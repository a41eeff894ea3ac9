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

// A company's name as the window title shows it: the name of its file
// |path| without folder and ".zvw"; empty for a company that has no file.
std::wstring CompanyName(const std::wstring& path);

// The --print text, LF line ends:
//   Company file: PATH
//   Accounts: N
//     NAME            (one line per account)
//   Records: N
//   KIND: N         (one line per kind, as RecordsByKind orders them)
std::wstring CompanyListing(const Company& company);

}  // namespace zsim
