#pragma once

// Text taken from a document, made fit to show a person. A terminal obeys
// the controls it is sent: an escape sequence in a header comment can set
// the window's title, clear the screen or recolour what follows, and a
// bidirectional control reverses the line it sits in. So every C0 and C1
// control and DEL is shown as \xNN, every bidirectional control as \uNNNN,
// and a byte that is no character of the document's encoding as \xNN; the
// rest is shown as it is, in UTF-8. Portable.

#include <cstdint>
#include <string>
#include <string_view>

namespace zvimport {

// |text| in the code page that the library reads its document in, as
// MultiByteToWideChar numbers it: 65001 for UTF-8, 0 for the ANSI code page
// (the thread's under Windows). Elsewhere, without the system's tables,
// Windows-1252 stands for the ANSI code page, and the bytes above ASCII of
// any other code page are shown as \xNN.
std::string ShownText(std::string_view text, std::uint32_t codePage);

// |text|, in that code page, as UTF-8 and nothing else changed: for output
// that escapes controls itself (JSON). A byte that is no character is
// written as \xNN, never as U+FFFD.
std::string DocumentTextAsUtf8(std::string_view text, std::uint32_t codePage);

}  // namespace zvimport
