#pragma once

// The loops under the widening of request text to UTF-16: where a C text
// ends, how many UTF-16 units valid UTF-8 gives, and the widening itself,
// through a table of a single-byte code page or from UTF-8. Chunks are tens
// of kilobytes and every byte passes here, so the loops go a block at a time:
// 16 bytes with SSE2 where the processor has it (chosen at run time, as the
// 32-bit build does not assume it), 32-bit words otherwise. The platform's
// own byte loops are no help (the Windows runtime's memchr steps byte by
// byte).
//
// The widening loops write UTF-16 units into |dst| by byte copies only, two
// bytes a unit in the machine's order, so that |dst| may be an array of any
// 16-bit character type.

#include <cstddef>
#include <cstdint>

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

// Widens the bytes of src[0, size) up to the first NUL, each to table[byte]
// at |dst|, and returns how many there were. The table maps every byte below
// 0x80 to itself, as the single-byte ANSI code pages do.
size_t WidenThroughAsciiTable(const char* src, size_t size, const uint16_t* table, void* dst);

// Widens UTF-8 from the start of src[0, size) into at most |room| units at
// |dst|, as long as it meets ASCII and characters of two and three bytes that
// are well formed (Unicode's table of well-formed byte sequences), and stops
// in front of anything else: a character of four bytes, a byte that no valid
// text has there, the end of the text inside a character, or no room. Units
// past those it reports may have been written too, never past |room|.
struct Utf8Widening {
  size_t bytes;  // read, whole characters only
  size_t units;  // written
};
Utf8Widening WidenUtf8(const char* src, size_t size, void* dst, size_t room);

// The offset of the first byte of data[0, size) at which the bytes stop being
// well-formed UTF-8 (Unicode's table of well-formed byte sequences: no
// overlong form, no surrogate, nothing beyond U+10FFFF, no character cut
// short by the end), or |size| when all of it is. A NUL is ASCII here.
size_t FindInvalidUtf8(const char* data, size_t size);

// The loops behind the functions above, once over 32-bit words and once over
// SSE2 blocks, for the tests, which hold each against a plain byte loop.
struct WideningLoops {
  size_t (*cTextLength)(const char* data, size_t size);
  Utf8Measure (*measureUtf8)(const char* data, size_t size);
  size_t (*widenThroughAsciiTable)(const char* src, size_t size, const uint16_t* table, void* dst);
  Utf8Widening (*widenUtf8)(const char* src, size_t size, void* dst, size_t room);
  size_t (*findInvalidUtf8)(const char* data, size_t size);
};
const WideningLoops& WordWideningLoops();
// Null where the compiler or the processor has no SSE2.
const WideningLoops* Sse2WideningLoops();

}  // namespace zb
