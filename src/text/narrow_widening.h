#pragma once

// The loops under the widening of request text to UTF-16: where a C text
// ends, how many UTF-16 units valid UTF-8 gives, and the widening of a run of
// ASCII bytes. Chunks are tens of kilobytes and every byte passes here, so
// the loops go a block at a time: 16 bytes with SSE2 where the processor has
// it (chosen at run time, as the 32-bit build does not assume it), two 32-bit
// words otherwise. The platform's own byte loops are no help (the Windows
// runtime's memchr steps byte by byte).

#include <cstddef>

namespace zb {

// The index of the first NUL in data[0, size), or size.
size_t CTextLength(const char* data, size_t size);

// What a NUL-terminated UTF-8 text of data[0, size) holds: its bytes up to
// the first NUL, and the UTF-16 units they make. The units are right for
// valid UTF-8 only (one per byte that does not continue a character, one
// more for each lead of four bytes); invalid text needs a real decoder to be
// told apart.
struct Utf8Measure {
  size_t bytes;
  size_t units;
};
Utf8Measure MeasureUtf8(const char* data, size_t size);

// Widens the leading bytes of src[0, size) below 0x80, each to the UTF-16
// unit of the same value, into dst and returns how many there were. dst is
// written by byte copies only, two bytes a unit in the machine's order, so
// it may be an array of any 16-bit character type.
size_t WidenAsciiRun(const char* src, size_t size, void* dst);

// The loops behind the three functions, once over 32-bit words and once over
// SSE2 blocks, for the tests, which hold each against a plain byte loop.
struct WideningLoops {
  size_t (*cTextLength)(const char* data, size_t size);
  Utf8Measure (*measureUtf8)(const char* data, size_t size);
  size_t (*widenAsciiRun)(const char* src, size_t size, void* dst);
};
const WideningLoops& WordWideningLoops();
// Null where the compiler or the processor has no SSE2.
const WideningLoops* Sse2WideningLoops();

}  // namespace zb
