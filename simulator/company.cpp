#include <windows.h>

#include <cstdint>
#include <string>

#include "line_fields.h"
#include "platform/scoped_resource.h"
#include "simulator.h"

namespace zsim {

// ---------------------------------------------------------------------------
// File format: UTF-8 lines. The first names the format; then one line per
// account ("A<TAB>name") and per record ("R<TAB>kind<TAB>xml"), in order,
// each field as line_fields.h writes it. A line "C" closes what was written
// in one go (a whole save, or one batch of additions): whatever follows the
// last "C" is an addition cut short and is not part of the company. A file
// without any "C" line counts whole.
// ---------------------------------------------------------------------------

namespace {

constexpr char kFormatLine[] = "Zentavo simulator company 1";
constexpr char kCompleteLine[] = "C";

void AppendAccountLine(std::string& bytes, const std::wstring& account) {
  bytes += "A\t";
  AppendField(bytes, account);
  bytes += '\n';
}

void AppendRecordLine(std::string& bytes, const Record& record) {
  bytes += "R\t";
  AppendField(bytes, record.kind);
  bytes += '\t';
  AppendField(bytes, record.xml);
  bytes += '\n';
}

// Adds |bytes| at the end of the file at |path|; on failure the file is cut
// back to its old end (and a reader passes over what remains after its last
// complete batch in any case). Not flushed: what is written outlives the
// process that wrote it, and a flush per batch would cost the product a
// fifth of its speed.
bool AppendToWholeFile(const std::wstring& path, const std::string& bytes) {
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) return false;
  DWORD written = 0;
  if (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size()) {
    return true;
  }
  const DWORD error = GetLastError();
  if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) SetEndOfFile(file.get());
  SetLastError(error ? error : ERROR_WRITE_FAULT);
  return false;
}

// A file of its own beside |path| for the new text, made new: a name that
// exists already (a file, or a link planted to send the text elsewhere) is
// never opened, only passed over for the next.
zb::ScopedFileHandle CreateTemporaryBeside(const std::wstring& path, std::wstring& temporary) {
  static LONG made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(InterlockedIncrement(&made)) + L"-" +
                std::to_wstring(GetTickCount64() % 1000000) + L".saving";
    zb::ScopedFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
    if (file) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return zb::ScopedFileHandle();
}

// Puts |bytes| in place of the file at |path| in one step (see Save).
bool ReplaceWholeFile(const std::wstring& path, const std::string& bytes) {
  std::wstring temporary;
  {
    zb::ScopedFileHandle file = CreateTemporaryBeside(path, temporary);
    if (!file) return false;
    DWORD written = 0;
    const bool complete =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file.get());
    if (!complete) {
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(temporary.c_str());
      SetLastError(error ? error : ERROR_WRITE_FAULT);
      return false;
    }
  }
  // The rename replaces the name at |path| itself: a link there is
  // replaced, its target left alone.
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return false;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

Company Company::MakeNew() {
  Company company;
  company.AddAccount(L"Opening Balance Equity");
  company.AddAccount(L"Retained Earnings");
  static_assert(kDefaultAccountCount == 2, "MakeNew makes kDefaultAccountCount accounts");
  return company;
}

void Company::TruncateTo(size_t accounts, size_t records) {
  if (accounts < accounts_.size()) accounts_.resize(accounts);
  if (records < records_.size()) records_.resize(records);
}

bool Company::Save(const std::wstring& path) {
  std::string bytes = kFormatLine;
  bytes += '\n';
  for (const std::wstring& account : accounts_) AppendAccountLine(bytes, account);
  for (const Record& record : records_) AppendRecordLine(bytes, record);
  bytes += kCompleteLine;
  bytes += '\n';
  if (!ReplaceWholeFile(path, bytes)) return false;
  path_ = path;
  return true;
}

bool Company::SaveAdditions(size_t accountsBefore, size_t recordsBefore) {
  if (path_.empty() || accountsBefore > accounts_.size() || recordsBefore > records_.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string bytes;
  for (size_t i = accountsBefore; i < accounts_.size(); ++i) AppendAccountLine(bytes, accounts_[i]);
  for (size_t i = recordsBefore; i < records_.size(); ++i) AppendRecordLine(bytes, records_[i]);
  if (bytes.empty()) return true;
  bytes += kCompleteLine;
  bytes += '\n';
  return AppendToWholeFile(path_, bytes);
}

std::optional<Company> Company::Load(const std::wstring& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  const std::string completeLine = std::string("\n") + kCompleteLine + "\n";
  const size_t lastComplete = bytes->rfind(completeLine);
  if (lastComplete != std::string::npos) bytes->resize(lastComplete + completeLine.size());
  Company company;
  size_t lineStart = 0;
  bool first = true;
  while (lineStart < bytes->size()) {
    size_t lineEnd = bytes->find('\n', lineStart);
    if (lineEnd == std::string::npos) return std::nullopt;  // every line ends with LF
    const std::string line = bytes->substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    if (first) {
      if (line != kFormatLine) return std::nullopt;
      first = false;
      continue;
    }
    if (line == kCompleteLine) continue;
    if (line.size() < 2 || line[1] != '\t') return std::nullopt;
    size_t pos = 2;
    if (line[0] == 'A') {
      std::wstring name;
      if (!ReadField(line, pos, name) || pos != line.size()) return std::nullopt;
      company.AddAccount(std::move(name));
    } else if (line[0] == 'R') {
      Record record;
      if (!ReadField(line, pos, record.kind) || pos >= line.size()) return std::nullopt;
      ++pos;
      if (!ReadField(line, pos, record.xml) || pos != line.size()) return std::nullopt;
      company.AddRecord(std::move(record));
    } else {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  company.path_ = path;
  return company;
}

}  // namespace zsim
