#pragma once

// The library's result codes, once: the internal names are the public
// header's values, so the two can never drift apart.

#include "ZentavoBridge.h"

namespace zb {

using ResultCode = int;

inline constexpr ResultCode kResultSuccess = ZENTAVO_RESULT_SUCCESS;
inline constexpr ResultCode kResultNotRunning = ZENTAVO_RESULT_NOT_RUNNING;
inline constexpr ResultCode kResultNoFileChosen = ZENTAVO_RESULT_NO_FILE_CHOSEN;
inline constexpr ResultCode kResultNotRegistered = ZENTAVO_RESULT_NOT_REGISTERED;
inline constexpr ResultCode kResultNoConnection = ZENTAVO_RESULT_NO_CONNECTION;
inline constexpr ResultCode kResultFileNotCreated = ZENTAVO_RESULT_FILE_NOT_CREATED;
inline constexpr ResultCode kResultSdkTooOld = ZENTAVO_RESULT_SDK_TOO_OLD;
inline constexpr ResultCode kResultStandardException = ZENTAVO_RESULT_STANDARD_EXCEPTION;
inline constexpr ResultCode kResultAtlException = ZENTAVO_RESULT_ATL_EXCEPTION;
inline constexpr ResultCode kResultUnknownException = ZENTAVO_RESULT_UNKNOWN_EXCEPTION;

}  // namespace zb
