/*
 * Raises the out-of-memory failure as an object without any details.
 */
#include "platform/memory_exception.h"

namespace zb {

void ThrowMemoryException() { throw MemoryException(); }

}  // namespace zb
