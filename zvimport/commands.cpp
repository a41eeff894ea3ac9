#include "commands.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge_library.h"
#include "console_output.h"
#include "exit_codes.h"
#include "import_progress.h"
#include "platform/com_apartment.h"
#include "platform/scoped_resource.h"
#include "request_check.h"
#include "simulated_product.h"
#include "text/owned_bstr.h"

namespace zvimport {

namespace {

// ---------------------------------------------------------------------------
// Pieces shared by the commands
// ---------------------------------------------------------------------------

void Complain(const std::wstring& text) { Err().Write(L"zvimport: " + text + L"\n"); }

std::wstring HexResult(HRESULT result) {
  wchar_t text[16] = {};
  wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path, std::wstring& error) {
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  if (size.QuadPart >= 0x7FFFFFFF) {
    error = L"'" + path + L"' is 2 GiB or larger, more than can be read";
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size())) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  return bytes;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

wchar_t* OptionalText(const std::optional<std::wstring>& text) {
  return text ? const_cast<wchar_t*>(text->c_str()) : nullptr;
}

void PrintResult(const BridgeLibrary& library, int result) {
  Out().Write(L"result " + std::to_wstring(result) + L": " + library.Message(result) + L"\n");
}

int ExitFor(int result) { return result == ZENTAVO_RESULT_SUCCESS ? kExitSuccess : kExitFailed; }

std::wstring BridgePath(const Options& options) {
  return options.dll ? *options.dll : DefaultBridgePath();
}

// What a command that calls the product needs around the call: COM on this
// thread, as a host initialises it, and the simulated product when asked
// for; afterwards the company is shown and saved back. The product stops
// before COM goes.
class ProductSession {
 public:
  // 0 when ready; otherwise the exit code to end with, already explained.
  int Open(const Options& options) {
    if (FAILED(com_.hr())) {
      Complain(L"cannot initialise COM on this thread: " + HexResult(com_.hr()));
      return kExitFailed;
    }
    if (!options.simulate) return 0;
    std::wstring error;
    bool companyUnreadable = false;
    product_ = SimulatedProduct::Start(options.company, error, companyUnreadable);
    if (product_) return 0;
    Complain(error);
    return companyUnreadable ? kExitInputUnreadable : kExitSimulatorFailed;
  }

  // The command's exit code, once the simulated company is shown and saved.
  int Close(int status) {
    if (!product_) return status;
    product_->PrintCompany(Out());
    std::wstring error;
    if (!product_->SaveBack(error)) {
      Complain(error);
      if (status == kExitSuccess) status = kExitSimulatorFailed;
    }
    return status;
  }

 private:
  zb::ComApartment com_;
  std::unique_ptr<SimulatedProduct> product_;
};

}  // namespace

// ---------------------------------------------------------------------------
// import
// ---------------------------------------------------------------------------

int RunImport(const Options& options) {
  const std::wstring path = FullPath(options.operand);
  std::wstring error;
  std::wstring documentText;
  if (options.text) {
    const std::optional<std::string> bytes = ReadWholeFile(path, error);
    if (!bytes) {
      Complain(error);
      return kExitInputUnreadable;
    }
    size_t skip = bytes->compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const int size = static_cast<int>(bytes->size() - skip);
    const int length = size ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                                  bytes->data() + skip, size, nullptr, 0)
                            : 0;
    if (size && length == 0) {
      Complain(L"'" + path + L"' is not UTF-8 text, which --text reads it as");
      return kExitInputUnreadable;
    }
    documentText.assign(static_cast<size_t>(length), L'\0');
    if (length) {
      MultiByteToWideChar(CP_UTF8, 0, bytes->data() + skip, size, &documentText[0], length);
    }
  } else {
    zb::ScopedFileHandle probe(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) {
      Complain(L"cannot read '" + path + L"': " + SystemErrorText(GetLastError()));
      return kExitInputUnreadable;
    }
  }

  const std::wstring dllPath = BridgePath(options);
  const BridgeLibrary library(
      dllPath, (options.text ? kExportXMLToDesktop : kExportFileToDesktop) | kGetErrorInfo);
  if (!library.ok()) {
    Complain(library.error());
    return kExitLibraryUnusable;
  }

  ProductSession session;
  if (const int failed = session.Open(options)) return failed;

  const auto& v = options.minVersion;
  zb::OwnedBstr responses;
  int result = 0;
  if (options.text) {
    Out().Write(L"importing '" + path + L"' as text\n");
    result = library.exportXmlToDesktop(
        v[0], v[1], v[2], OptionalText(options.connectText1), OptionalText(options.connectText2),
        const_cast<wchar_t*>(documentText.c_str()),
        const_cast<wchar_t*>(options.progressLabel.c_str()), responses.put());
  } else {
    Out().Write(L"importing '" + path + L"'\n");
    ImportProgress progress(Out(), options.progressLabel);
    result = library.exportFileToDesktop(
        v[0], v[1], v[2], OptionalText(options.connectText1), OptionalText(options.connectText2),
        const_cast<wchar_t*>(path.c_str()), const_cast<wchar_t*>(options.progressLabel.c_str()),
        ImportProgress::Callback(), responses.put());
    progress.Finish();
  }
  PrintResult(library, result);
  if (result == ZENTAVO_RESULT_UNKNOWN_EXCEPTION) {
    Out().Write(L"hint: 'zvimport check " + options.operand +
                L"' tells whether the document is damaged; an import also stops when the "
                L"company is not new and empty\n");
  }

  return session.Close(ExitFor(result));
}

// ---------------------------------------------------------------------------
// new-company
// ---------------------------------------------------------------------------

int RunNewCompany(const Options& options) {
  const BridgeLibrary library(BridgePath(options), kCreateNewCompanyFile | kGetErrorInfo);
  if (!library.ok()) {
    Complain(library.error());
    return kExitLibraryUnusable;
  }
  ProductSession session;
  if (const int failed = session.Open(options)) return failed;
  const int result = library.createNewCompanyFile();
  PrintResult(library, result);
  return session.Close(ExitFor(result));
}

// ---------------------------------------------------------------------------
// message
// ---------------------------------------------------------------------------

int RunMessage(const Options& options) {
  const BridgeLibrary library(BridgePath(options), kGetErrorInfo);
  if (!library.ok()) {
    Complain(library.error());
    return kExitLibraryUnusable;
  }
  const int code = *ParseInteger(options.operand);
  const std::wstring message = library.Message(code);
  if (message.empty()) {
    Out().Write(std::to_wstring(code) + L": (no message; not a result code)\n");
    return kExitFailed;
  }
  Out().Write(std::to_wstring(code) + L": " + message + L"\n");
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// check
// ---------------------------------------------------------------------------

int RunCheck(const Options& options) {
  std::wstring error;
  const std::optional<std::string> bytes = ReadWholeFile(options.operand, error);
  if (!bytes) {
    Complain(error);
    return kExitInputUnreadable;
  }
  const CheckReport report =
      CheckRequestDocument(bytes->data(), static_cast<int64_t>(bytes->size()));
  Out().WriteUtf8(FormatCheckReport(report, WideToUtf8(options.operand)));
  return report.failure ? kExitFailed : kExitSuccess;
}

}  // namespace zvimport
