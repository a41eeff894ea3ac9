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
// each field as line_fields.h writes it.
// ---------------------------------------------------------------------------

namespace {

constexpr char kFormatLine[] = "Zentavo simulator company 1";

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
  for (const std::wstring& account : accounts_) {
    bytes += "A\t";
    AppendField(bytes, account);
    bytes += '\n';
  }
  for (const Record& record : records_) {
    bytes += "R\t";
    AppendField(bytes, record.kind);
    bytes += '\t';
    AppendField(bytes, record.xml);
    bytes += '\n';
  }
  if (!ReplaceWholeFile(path, bytes)) return false;
  path_ = path;
  return true;
}

std::optional<Company> Company::Load(const std::wstring& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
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
