#pragma once

// Text taken from a document, made fit to show a person. A terminal obeys
// the controls it is sent: an escape sequence in a header comment can set
// the window's title, clear the screen or recolour what follows, and a
// bidirectional control reverses the line it sits in. So every C0 and C1
// control and DEL is shown as \xNN, every bidirectional control as \uNNNN,
// and a byte that is no character of the document's encoding as \xNN; the
// rest is shown as it is, in UTF-8. Portable.

#include <string>
#include <string_view>

namespace zvimport {

// |text| in the document's encoding: UTF-8 when |utf8|, else the ANSI code
// page, which the library reads such a document in (the thread's ANSI code
// page under Windows; Windows-1252 elsewhere, where there is none).
std::string ShownText(std::string_view text, bool utf8);

}  // namespace zvimport
