/*
 * Writes, checks and removes the registry entries by which COM finds the product's program, all
 * below HKEY_CLASSES_ROOT. Registering first looks for another program in the same places, then
 * registers the type library and completes its entries with the list from Values. Removing decides
 * for each part that names a program whether it is this one's, and deletes whole key trees. Both
 * directions rest on ServerProgram, which brings differently written command lines to one
 * comparable form. Failures come back as text for the user, and an empty text means success.
 */
#include "registration.h"

#include <oleauto.h>

#include <optional>

#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "sdk_type_library.h"

namespace zsim {

namespace {

// The braced form has 38 characters and a null, which fits in 40.
std::wstring GuidText(REFGUID id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

// Widens each character by itself, which is right for ASCII and for no other encoding.
std::wstring Widen(const char* ascii) {
  std::wstring wide;
  for (const char* c = ascii; *c; ++c) wide += static_cast<wchar_t>(*c);
  return wide;
}

struct RegistryValue {
  std::wstring key;
  const wchar_t* name;  // null: the key's default value
  std::wstring text;
};

// Each key listed here lies at or below one that ProductRegistrationKeys returns. A value under a
// new top key needs that key added there too, or unregistering leaves it behind.
std::vector<RegistryValue> Values(const std::wstring& programPath) {
  const std::wstring service = L"CLSID\\" + GuidText(CLSID_SdkRequestService);
  const std::wstring application = L"CLSID\\" + GuidText(CLSID_DesktopApplication);
  const std::wstring applicationId = GuidText(CLSID_DesktopApplication);
  const std::wstring progId = Widen(kZentavoAutomationProgId);
  const std::wstring library = GuidText(kSdkTypeLibraryId);
  const std::wstring marshaller = GuidText(kTypeLibraryMarshaller);
  const std::wstring version =
      std::to_wstring(kSdkTypeLibraryMajor) + L"." + std::to_wstring(kSdkTypeLibraryMinor);
  // Quoted: the program's path may hold blanks.
  const std::wstring server = L"\"" + programPath + L"\"";

  std::vector<RegistryValue> values = {
      {service, nullptr, L"Zentavo SDK Request Service (simulated)"},
      {service + L"\\LocalServer32", nullptr, server},
      {service + L"\\TypeLib", nullptr, library},
      {application, nullptr, L"Zentavo Application (simulated)"},
      {application + L"\\LocalServer32", nullptr, server},
      {application + L"\\ProgID", nullptr, kRegisteredVersionProgId},
      {application + L"\\VersionIndependentProgID", nullptr, progId},
      {application + L"\\TypeLib", nullptr, library},
      {progId, nullptr, L"Zentavo Application (simulated)"},
      {progId + L"\\CLSID", nullptr, applicationId},
      {progId + L"\\CurVer", nullptr, kRegisteredVersionProgId},
      {kRegisteredVersionProgId, nullptr, L"Zentavo Application (simulated)"},
      {std::wstring(kRegisteredVersionProgId) + L"\\CLSID", nullptr, applicationId},
  };
  const struct {
    REFIID id;
    const wchar_t* name;
  } interfaces[] = {{IID_SdkRequestService, L"SdkRequestService"},
                    {IID_DesktopApplication, L"DesktopApplication"}};
  for (const auto& entry : interfaces) {
    const std::wstring key = L"Interface\\" + GuidText(entry.id);
    values.push_back({key, nullptr, entry.name});
    // Calls cross the process boundary through the type library marshaller, which builds proxies
    // from the library's description, so no proxy DLL is needed. It finds that description through
    // the TypeLib key and Version written next.
    values.push_back({key + L"\\ProxyStubClsid32", nullptr, marshaller});
    values.push_back({key + L"\\TypeLib", nullptr, library});
    values.push_back({key + L"\\TypeLib", L"Version", version});
  }
  return values;
}

LSTATUS WriteValue(const RegistryValue& value) {
  HKEY raw = nullptr;
  // Opens the key when it exists and otherwise makes it with any missing parents, so the values
  // may be written in any order and written again.
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, value.key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                   nullptr, &raw, nullptr);
  if (status != ERROR_SUCCESS) return status;
  const zb::ScopedRegistryKey key(raw);
  // The size is in bytes and includes the terminating null: a text of three characters is stored
  // as 8 bytes.
  return RegSetValueExW(key.get(), value.name, 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.text.c_str()),
                        static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, hence the cast. IGNORE_INSERTS is needed because no values are passed for
  // placeholders in the message.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  // On failure the buffer is still null, which LocalFree accepts.
  LocalFree(buffer);
  // System messages end with a line break, which would split the sentence they are put into.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

std::wstring HexCode(HRESULT code) {
  wchar_t text[16] = {};
  wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The default value (or |name|) of a key below HKEY_CLASSES_ROOT; nullopt
// when there is none.
std::optional<std::wstring> ReadText(const std::wstring& keyPath, const wchar_t* name = nullptr) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const zb::ScopedRegistryKey key(raw);
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks for type and size alone; a value that is not text counts as absent.
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size is in bytes and may or may not include a stored null. "abc" stored with one is 8
  // bytes: the buffer has 5 characters, is cut to 4 here, and the loop below leaves 3.
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// The program that a server's command line starts: the quoted part, or up
// to the end of its ".exe"; separators and case as the file system sees
// them alike.
std::wstring ServerProgram(const std::wstring& commandLine) {
  // For example, "C:/Apps/Sim.EXE" in quotes with a switch after it, and C:\Apps\sim.exe
  // -Embedding without quotes, both become c:\apps\sim.exe. A blank command line gives an empty
  // text.
  std::wstring program = commandLine;
  const size_t start = program.find_first_not_of(L" \t");
  program = start == std::wstring::npos ? std::wstring() : program.substr(start);
  if (!program.empty() && program[0] == L'"') {
    // The closing quote's index less one is the length between the quotes. With no closing quote
    // the count is still larger than any text, so the rest of the line is taken.
    program = program.substr(1, program.find(L'"', 1) - 1);
  } else {
    // Lowered just for the search. It keeps its length, so the position found also holds in
    // program, and blanks in an unquoted path do not end it.
    std::wstring lowered = program;
    for (wchar_t& c : lowered) c = static_cast<wchar_t>(towlower(c));
    const size_t exe = lowered.find(L".exe");
    if (exe != std::wstring::npos) program.resize(exe + 4);
  }
  // Must come before the prefix test below, which expects backslashes.
  for (wchar_t& c : program) c = c == L'/' ? L'\\' : static_cast<wchar_t>(towlower(c));
  // The type library's file may be written in the long-path form.
  const std::wstring longForm = L"\\\\?\\";
  if (program.compare(0, longForm.size(), longForm) == 0) program.erase(0, longForm.size());
  return program;
}

// Each registered part that names a program: the classes' servers and the
// type library's file.
struct NamedPart {
  std::wstring key;       // removed whole when it is ours
  std::wstring valueKey;  // the key whose default value names the program
};

std::vector<NamedPart> PartsNamingAProgram() {
  std::vector<NamedPart> parts;
  for (REFCLSID id : {CLSID_SdkRequestService, CLSID_DesktopApplication}) {
    const std::wstring key = L"CLSID\\" + GuidText(id);
    parts.push_back({key, key + L"\\LocalServer32"});
  }
  const std::wstring library = L"TypeLib\\" + GuidText(kSdkTypeLibraryId);
  // The 0 is the neutral language and win32 the platform, the same pair that UnRegisterTypeLib is
  // given below.
  parts.push_back({library, library + L"\\" + std::to_wstring(kSdkTypeLibraryMajor) + L"." +
                                std::to_wstring(kSdkTypeLibraryMinor) + L"\\0\\win32"});
  return parts;
}

// The program that |part| names, when it names one other than
// |programPath|.
std::optional<std::wstring> ForeignProgram(const NamedPart& part, const std::wstring& programPath) {
  const std::optional<std::wstring> named = ReadText(part.valueKey);
  // A part that is missing or names nothing is not foreign, so registering may fill it and
  // unregistering may delete it.
  if (!named || ServerProgram(*named).empty()) return std::nullopt;
  // The own path is quoted so that ServerProgram takes it whole instead of searching it for
  // ".exe".
  if (ServerProgram(*named) == ServerProgram(L"\"" + programPath + L"\"")) return std::nullopt;
  // The text as registered, not the lowered form, because it is shown to the user.
  return named;
}

}  // namespace

// Gives the first foreign program found, the two classes being tried before the type library; one
// is enough to hold back a registration.
std::optional<std::wstring> ForeignRegistration(const std::wstring& programPath) {
  for (const NamedPart& part : PartsNamingAProgram()) {
    if (std::optional<std::wstring> foreign = ForeignProgram(part, programPath)) return foreign;
  }
  return std::nullopt;
}

// Stops at the first failure and leaves in place what was written until then; a repeated call
// writes the same values over it.
std::wstring RegisterProductServer(const std::wstring& programPath, bool replaceForeign) {
  if (!replaceForeign) {
    if (const std::optional<std::wstring> foreign = ForeignRegistration(programPath)) {
      return L"the product is registered with another server, " + *foreign +
             L"; that registration is left as it is (ZentavoSim /RegServer --force replaces it)";
    }
  }
  {
    // The type library first: it writes TypeLib\{library} and the interfaces'
    // keys, which the values below then complete.
    zb::ComPtr<ITypeLib> library;
    // Reads the type library out of the program file itself and registers it under that path,
    // which is the path ForeignProgram later compares.
    const HRESULT loaded = LoadTypeLibEx(programPath.c_str(), REGKIND_REGISTER, library.put());
    if (FAILED(loaded)) {
      return L"the type library in '" + programPath + L"' cannot be registered: " + HexCode(loaded);
    }
  }
  for (const RegistryValue& value : Values(programPath)) {
    const LSTATUS status = WriteValue(value);
    if (status != ERROR_SUCCESS) {
      return L"HKEY_CLASSES_ROOT\\" + value.key + L" cannot be written: " +
             SystemText(static_cast<DWORD>(status));
    }
  }
  return {};
}

// Keeping a foreign part is no failure: the result is still empty and |kept| lists what stays. If
// another program is named for one class alone, that class's key stays while the other class and
// the type library, when not foreign too, are deleted.
std::wstring UnregisterProductServer(const std::wstring& programPath, std::wstring& kept) {
  kept.clear();
  std::vector<std::wstring> keys;
  bool foreignKept = false;
  for (const NamedPart& part : PartsNamingAProgram()) {
    if (const std::optional<std::wstring> foreign = ForeignProgram(part, programPath)) {
      foreignKept = true;
      kept += L"HKEY_CLASSES_ROOT\\" + part.key + L" (" + *foreign + L")\n";
    } else {
      keys.push_back(part.key);
    }
  }
  if (foreignKept) {
    // The names and interfaces are shared with the other server's
    // registration, which needs them.
    kept += L"and the product's names and interfaces, which that registration uses\n";
  } else {
    // Removes TypeLib\{library} and the interfaces' keys; fails harmlessly
    // when nothing is registered, and the keys are removed below in any case.
    UnRegisterTypeLib(kSdkTypeLibraryId, kSdkTypeLibraryMajor, kSdkTypeLibraryMinor, LOCALE_NEUTRAL,
                      SYS_WIN32);
    // Replaces the list gathered above, whose parts are all among these keys.
    keys = ProductRegistrationKeys();
  }
  for (const std::wstring& key : keys) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds, as does
    // deleting what UnRegisterTypeLib has just removed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      return L"HKEY_CLASSES_ROOT\\" + key + L" cannot be removed: " +
             SystemText(static_cast<DWORD>(status));
    }
  }
  return {};
}

// Top keys alone, since RegDeleteTreeW takes their subkeys, such as LocalServer32 and ProgID, with
// them.
std::vector<std::wstring> ProductRegistrationKeys() {
  return {
      L"CLSID\\" + GuidText(CLSID_SdkRequestService),
      L"CLSID\\" + GuidText(CLSID_DesktopApplication),
      Widen(kZentavoAutomationProgId),
      kRegisteredVersionProgId,
      L"Interface\\" + GuidText(IID_SdkRequestService),
      L"Interface\\" + GuidText(IID_DesktopApplication),
      L"TypeLib\\" + GuidText(kSdkTypeLibraryId),
  };
}

}  // namespace zsim
