#include "support/nothrow_new_failure.h"

#include <cstdlib>
#include <new>

namespace {

bool g_failing = false;

void* Allocate(std::size_t size) noexcept {
  if (g_failing) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

// The matching deletes of the runtime free with free(), as these allocate
// with malloc().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

namespace zb::testing {

FailNothrowNew::FailNothrowNew() { g_failing = true; }
FailNothrowNew::~FailNothrowNew() { g_failing = false; }

}  // namespace zb::testing
