#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/scoped_resource.h"
#include "simulator.h"

namespace zsim {

// ---------------------------------------------------------------------------
// File format: UTF-8 lines. The first names the format; then one line per
// account ("A<TAB>name") and per record ("R<TAB>kind<TAB>xml"), in order.
// Backslash, tab, CR and LF inside fields are escaped, so every field fits on
// its line. Unpaired UTF-16 surrogates are encoded as three-byte sequences of
// their own, so that every wide text comes back exactly as it was.
// ---------------------------------------------------------------------------

namespace {

constexpr char kFormatLine[] = "Zentavo simulator company 1";

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendField(std::string& out, const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    switch (unit) {
      case L'\\':
        out += "\\\\";
        continue;
      case L'\t':
        out += "\\t";
        continue;
      case L'\r':
        out += "\\r";
        continue;
      case L'\n':
        out += "\\n";
        continue;
      default:
        break;
    }
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
      const uint32_t low = static_cast<uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
}

// Decodes one field (up to a tab or the end of |line|) starting at |pos|.
bool ReadField(const std::string& line, size_t& pos, std::wstring& out) {
  out.clear();
  while (pos < line.size() && line[pos] != '\t') {
    const auto byte = static_cast<unsigned char>(line[pos]);
    if (byte == '\\') {
      if (pos + 1 >= line.size()) return false;
      switch (line[pos + 1]) {
        case '\\':
          out += L'\\';
          break;
        case 't':
          out += L'\t';
          break;
        case 'r':
          out += L'\r';
          break;
        case 'n':
          out += L'\n';
          break;
        default:
          return false;
      }
      pos += 2;
      continue;
    }
    int extra = 0;
    uint32_t code = byte;
    if (byte >= 0xF0) {
      extra = 3;
      code = byte & 0x07;
    } else if (byte >= 0xE0) {
      extra = 2;
      code = byte & 0x0F;
    } else if (byte >= 0xC0) {
      extra = 1;
      code = byte & 0x1F;
    } else if (byte >= 0x80) {
      return false;
    }
    if (extra > 0 && pos + extra >= line.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(line[pos + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    pos += 1 + extra;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
  }
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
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
  if (!WriteWholeFile(path, bytes)) return false;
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
