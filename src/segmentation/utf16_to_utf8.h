#pragma once

// UTF-16 turned into the UTF-8 that the chunker reads: the landmarks it
// looks for are ASCII, and each chunk goes back to UTF-16 whole, so nothing
// is lost on the way.

#include <cstddef>
#include <type_traits>

namespace zb {

// A UTF-16 code unit: wchar_t where it is 16 bits wide (Windows), so that the
// host's text is read as it is; char16_t in the native build.
using Utf16Unit = std::conditional_t<sizeof(wchar_t) == 2, wchar_t, char16_t>;

struct Utf16Encoding {
  size_t units;  // read
  size_t bytes;  // written
};

// Encodes the whole characters at the start of from[0, count), which is
// valid UTF-16 but may end in a high surrogate whose low one lies beyond it,
// into to[0, room), as many as fit. That high surrogate stays unread, and so
// does a character that does not fit; room for 4 bytes always fits one.
Utf16Encoding EncodeUtf16AsUtf8(const Utf16Unit* from, size_t count, char* to, size_t room);

// The whole characters at the start of from[0, count), which is valid UTF-16,
// whose UTF-8 takes at most |bytes| bytes, and how many bytes that is, as
// EncodeUtf16AsUtf8 would count them without writing them: this is how an
// offset in the UTF-8 is found in the UTF-16 it came from.
Utf16Encoding MeasureUtf16AsUtf8(const Utf16Unit* from, size_t count, size_t bytes);

}  // namespace zb
