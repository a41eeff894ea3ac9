#pragma once

// The table of the messages of the exports' result codes (the codes
// themselves are in platform/result_code.h).

#include <map>
#include <string>

#include "platform/result_code.h"

namespace zb {

// Code to narrow message; filled once while the library loads, read-only after.
using ResultMessageTable = std::map<ResultCode, std::string>;

// Inserts the ten entries, 1000 to 1009, in ascending order of code.
void FillResultMessageTable(ResultMessageTable& table);

// A copy of the code's message, or the empty text for a code without one.
// Never adds an entry.
std::string FindResultMessage(const ResultMessageTable& table, ResultCode code);

}  // namespace zb
