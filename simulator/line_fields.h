#pragma once

// Wide texts as fields of UTF-8 text lines, for the simulator's company and
// journal files. Backslash, tab, CR and LF inside a field are escaped, so
// that a field never holds a tab or a line end; unpaired UTF-16 surrogates
// are encoded as three-byte sequences of their own, so that every wide text
// comes back exactly as it was.

#include <string>
#include <string_view>

namespace zsim {

// Appends |text| to |line| as one field.
void AppendField(std::string& line, std::wstring_view text);

// Decodes the field that starts at |pos| in |line| and ends at the next tab
// or the end of |line|; |pos| is left on that tab or end. False when the
// field is not one that AppendField writes.
bool ReadField(const std::string& line, size_t& pos, std::wstring& out);

}  // namespace zsim
