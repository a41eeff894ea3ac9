#pragma once

// The separate product's journal as a file, for whoever watches it from
// another process. One UTF-8 line per entry, written whole as the entry is
// made, so that the file holds every call the product had finished when it
// was killed:
//   operation TAB result (8 hex digits) [TAB argument]...
// where an argument is "-" for a null text or "=" and the text as a field
// of line_fields.h.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "simulator.h"

namespace zsim {

std::string FormatJournalLine(const JournalEntry& entry);
// nullopt for a line that FormatJournalLine does not write (without its LF).
std::optional<JournalEntry> ParseJournalLine(const std::string& line);

class JournalFile {
 public:
  // A new, empty journal at |path| (an old one is replaced); not valid when
  // it cannot be created, with the system's last error set.
  explicit JournalFile(const std::wstring& path);
  bool valid() const { return file_.valid(); }
  // False when the line could not be written whole.
  bool Append(const JournalEntry& entry);

 private:
  zb::ScopedFileHandle file_;
};

// Every entry of a journal file, in order; nullopt when the file cannot be
// read or holds a line that is not an entry. A last line without its LF (a
// write cut short) is not an entry either.
std::optional<std::vector<JournalEntry>> ReadJournalFile(const std::wstring& path);

}  // namespace zsim
