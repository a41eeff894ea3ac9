#pragma once

// An import may only ever feed data into a new, empty company file: the
// product makes a new one with a few accounts, and nothing else.

#include "product/desktop_sdk.h"
#include "text/shared_bstr.h"

namespace zb {

// The query that asks the open company for all of its accounts.
extern const char kAccountQueryDocument[];

// Most accounts a new, empty company holds.
inline constexpr int kMaximumAccountsOfNewCompany = 3;

// Submits |document| (NUL-terminated narrow text) with |ticket| and tells
// whether the start tag "<" + |tag| + ">" occurs at most |maximum| times in
// all the responses together.
bool TagCountAtMost(const SharedBstr& ticket, SdkRequestService* service, const char* document,
                    const wchar_t* tag, int maximum);

// Throws NarrowFailure when the open company holds more accounts than a new
// one. The answer's status is not examined: only the count decides.
void EnsureCompanyIsEmpty(const SharedBstr& ticket, SdkRequestService* service);

}  // namespace zb
