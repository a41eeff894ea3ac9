#pragma once

// The out-of-memory failure of the library's class-library layer. It is
// deliberately not a std::exception: the export boundary must count it among
// the unknown exceptions, exactly as the hosts have always seen it.

namespace zb {

class MemoryException {};

// Raises MemoryException. Kept out of line so that callers stay small.
[[noreturn]] void ThrowMemoryException();

}  // namespace zb
