#pragma once

// The result codes of the exports and the table of their messages.

#include <map>
#include <string>

namespace zb {

using ResultCode = int;

inline constexpr ResultCode kResultSuccess = 1000;
inline constexpr ResultCode kResultNotRunning = 1001;
inline constexpr ResultCode kResultNoFileChosen = 1002;
inline constexpr ResultCode kResultNotRegistered = 1003;
inline constexpr ResultCode kResultNoConnection = 1004;
inline constexpr ResultCode kResultFileNotCreated = 1005;
inline constexpr ResultCode kResultSdkTooOld = 1006;
inline constexpr ResultCode kResultStandardException = 1007;
inline constexpr ResultCode kResultAtlException = 1008;
inline constexpr ResultCode kResultUnknownException = 1009;

// Code to narrow message; filled once while the library loads, read-only after.
using ResultMessageTable = std::map<ResultCode, std::string>;

// Inserts the ten entries, 1000 to 1009, in ascending order of code.
void FillResultMessageTable(ResultMessageTable& table);

// A copy of the code's message, or the empty text for a code without one.
// Never adds an entry.
std::string FindResultMessage(const ResultMessageTable& table, ResultCode code);

}  // namespace zb
