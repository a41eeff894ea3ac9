/*
 * Turns journal entries into lines of text and back, and writes and reads files of such lines.
 * Appending formats an entry and hands it over in one write; reading loads the whole file, cuts it
 * at each LF and gives up at the first line that does not parse. Field escaping keeps raw tabs and
 * LFs out of the texts, so both can serve as separators.
 */
#include "journal_file.h"

#include <cstdio>

#include "line_fields.h"

namespace zsim {

std::string FormatJournalLine(const JournalEntry& entry) {
  std::string line;
  AppendField(line, entry.operation);
  char result[16] = {};
  // E_FAIL gives a tab and "80004005". With the terminator that takes 10 of the 16 bytes.
  std::snprintf(result, sizeof result, "\t%08lX", static_cast<unsigned long>(entry.result));
  line += result;
  for (const std::optional<std::wstring>& argument : entry.arguments) {
    line += '\t';
    // The marker keeps a null text ("-") distinct from an empty one ("=" with nothing after it).
    if (!argument) {
      line += '-';
      continue;
    }
    line += '=';
    AppendField(line, *argument);
  }
  line += '\n';
  return line;
}

std::optional<JournalEntry> ParseJournalLine(const std::string& line) {
  JournalEntry entry;
  size_t pos = 0;
  if (!ReadField(line, pos, entry.operation) || entry.operation.empty()) return std::nullopt;
  // Nine characters: the tab and eight digits. The length test comes first, so the loop below
  // cannot run off the line.
  if (line.size() < pos + 9 || line[pos] != '\t') return std::nullopt;
  unsigned long result = 0;
  for (size_t i = pos + 1; i < pos + 9; ++i) {
    const char c = line[i];
    // Upper-case digits only, as the formatter writes them; "8000400a" is refused.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    result = result * 16 + static_cast<unsigned long>(digit);
  }
  entry.result = static_cast<HRESULT>(result);
  pos += 9;
  while (pos < line.size()) {
    if (line[pos] != '\t' || pos + 1 >= line.size()) return std::nullopt;
    const char kind = line[pos + 1];
    pos += 2;
    if (kind == '-') {
      entry.arguments.emplace_back(std::nullopt);
      // A null argument has no text, so "-x" is refused.
      if (pos < line.size() && line[pos] != '\t') return std::nullopt;
      continue;
    }
    if (kind != '=') return std::nullopt;
    std::wstring text;
    if (!ReadField(line, pos, text)) return std::nullopt;
    entry.arguments.emplace_back(std::move(text));
  }
  return entry;
}

JournalFile::JournalFile(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

bool JournalFile::Append(const JournalEntry& entry) {
  if (!file_) return false;
  // One write per line: the system has the whole line once the call returns,
  // whatever becomes of this process.
  const std::string line = FormatJournalLine(entry);
  DWORD written = 0;
  return WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

std::optional<std::vector<JournalEntry>> ReadJournalFile(const std::wstring& path) {
  // Sharing must include writing, or the open would fail while the product still holds the journal
  // open for writing.
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  std::vector<JournalEntry> entries;
  size_t start = 0;
  // An empty file skips this loop and gives an empty list, not nullopt.
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string::npos) return std::nullopt;
    std::optional<JournalEntry> entry = ParseJournalLine(bytes.substr(start, end - start));
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
    start = end + 1;
  }
  return entries;
}

}  // namespace zsim
