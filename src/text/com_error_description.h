#pragma once

// What a failed COM call said about itself.

#include "platform/failures.h"
#include "text/shared_bstr.h"

namespace zb {

// The description that |error|'s error information gives, kept as given in a
// new SharedBstr. Empty (null, length 0) when the error carries no error
// information or asking for the description fails. If the shared record
// cannot be made, raises ComError(E_OUTOFMEMORY).
SharedBstr DescribeComError(const ComError& error);

}  // namespace zb
