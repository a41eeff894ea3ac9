#pragma once

// The search at the heart of the element check: the first byte, from |p| on,
// that the check must look at, in a stretch where every other printable
// ASCII character stands for itself. Such a byte is one of |a|, |b|, |c|, a
// control character other than tab, line feed and carriage return, or a
// byte of 0x80 and above. Sixteen bytes at a time where the processor runs
// SSE2, else one at a time.

namespace zvimport {

const unsigned char* FindNotablePlainByte(const unsigned char* p, const unsigned char* end,
                                          unsigned char a, unsigned char b, unsigned char c);

}  // namespace zvimport
