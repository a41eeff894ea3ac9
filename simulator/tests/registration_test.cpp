// ZentavoSim.exe's COM registration: what /RegServer writes and
// /UnregServer removes, and a product that is not registered.

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "bstr.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "product_process.h"
#include "product_window.h"
#include "registration.h"
#include "sdk_type_library.h"
#include "support/registry_snapshot.h"

namespace zsim::testing {
namespace {

// StringFromGUID2 writes the braced form: 38 characters and a terminator, 39 in all, which fits
// the 40 given. A buffer too small would leave the zero-filled text empty, and keys built from it
// would name the wrong place.
std::wstring GuidText(REFGUID id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

// The default value (or |name|) of a key below HKEY_CLASSES_ROOT; "<missing>"
// when there is none.
std::wstring ClassesRootValue(const std::wstring& keyPath, const wchar_t* name = nullptr) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  // Owns the opened key from here on, so the early return below closes it as well as the last one.
  const zb::ScopedRegistryKey key(raw);
  wchar_t value[1024] = {};
  // One character is held back from the size offered, because a registry string may be stored
  // without its terminator. The zero-filled array then still ends the text: at most 1023
  // characters are read into 1024.
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  // "<missing>" stands for a key that does not open. A value that is absent, longer than the
  // buffer or of another type than REG_SZ, such as REG_EXPAND_SZ, gives "<unreadable>", so a
  // failed comparison shows which of the two happened.
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return L"<unreadable>";
  }
  return value;
}

// The key counts as present when it opens for reading, so a refusal for lack of rights would look
// like absence too.
bool ClassesRootKeyExists(const std::wstring& keyPath) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return false;
  }
  const zb::ScopedRegistryKey key(raw);
  return true;
}

std::wstring Lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// Gives each test COM for its own thread and takes the registration away afterwards, so that the
// next test can start from an empty registry.
class RegistrationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs after a failed assertion too. The program goes first to remove what it regards as its
    // own; the loop then deletes what is left under the same keys, whoever is named there.
    RunProductProgram({L"/UnregServer"});
    // What a test wrote for another server, which /UnregServer leaves.
    for (const std::wstring& key : ProductRegistrationKeys()) {
      // Deletes the key with everything below it. For a key already gone it returns an error,
      // which is the usual case here and is ignored.
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    }
  }
  zb::ComApartment apartment_;
};

// Sets a key's default value and creates the keys on the way to it. The assertions return from
// this helper only: a caller carries on after a failure, though the test is marked as failed.
void WriteClassesRootText(const std::wstring& keyPath, const std::wstring& text) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &raw, nullptr),
            ERROR_SUCCESS);
  const zb::ScopedRegistryKey key(raw);
  // A REG_SZ size is in bytes and includes the terminator: three characters make (3 + 1) * 2 = 8
  // bytes.
  ASSERT_EQ(
      RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
}

// The product's classes registered with |server| as their command line,
// with the names that lead to them, as an installation leaves them.
void WriteRegistrationOf(const std::wstring& server) {
  // Both classes get the same command line, and the version-independent name leads to the class
  // directly as well as through CurVer. Interface and type library keys are not written.
  const std::wstring application = GuidText(CLSID_DesktopApplication);
  WriteClassesRootText(L"CLSID\\" + GuidText(CLSID_SdkRequestService) + L"\\LocalServer32", server);
  WriteClassesRootText(L"CLSID\\" + application + L"\\LocalServer32", server);
  WriteClassesRootText(L"Zentavo.Application\\CLSID", application);
  WriteClassesRootText(L"Zentavo.Application\\CurVer", L"Zentavo.Application.1");
  WriteClassesRootText(L"Zentavo.Application.1\\CLSID", application);
}

// One text for the contents of the product's keys: two equal snapshots show that a run in between
// changed nothing there.
std::wstring Registration() { return zb_test::ClassesRootSnapshot(ProductRegistrationKeys()); }

// Follows the registration the way a client would: from the classes to the server's path, from the
// names to the class, and from the interfaces to a type library that must really load.
void ExpectRegistered() {
  const std::wstring service = L"CLSID\\" + GuidText(CLSID_SdkRequestService);
  const std::wstring application = L"CLSID\\" + GuidText(CLSID_DesktopApplication);
  // The quotes are part of what is expected, so a path registered without them fails even though
  // the program is the same.
  const std::wstring server = L"\"" + Lowered(ProductProgramPath()) + L"\"";
  // The registered path is the program's own full path; ours may differ in
  // case and slashes only.
  auto normalised = [](std::wstring path) {
    // Applied to both sides of the comparison: "C:/Sim/A.exe" and "c:\sim\a.exe" both become the
    // latter.
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    return Lowered(path);
  };
  EXPECT_EQ(normalised(ClassesRootValue(service + L"\\LocalServer32")), normalised(server));
  EXPECT_EQ(normalised(ClassesRootValue(application + L"\\LocalServer32")), normalised(server));
  EXPECT_EQ(ClassesRootValue(L"Zentavo.Application\\CurVer"), L"Zentavo.Application.1");
  EXPECT_EQ(ClassesRootValue(L"Zentavo.Application\\CLSID"), GuidText(CLSID_DesktopApplication));
  EXPECT_EQ(ClassesRootValue(L"Zentavo.Application.1\\CLSID"), GuidText(CLSID_DesktopApplication));
  // Each interface must lead to the type library loaded below; the key is added to the message
  // because both rounds fail on the same lines.
  for (REFIID iid : {IID_SdkRequestService, IID_DesktopApplication}) {
    const std::wstring key = L"Interface\\" + GuidText(iid);
    EXPECT_EQ(ClassesRootValue(key + L"\\ProxyStubClsid32"),
              L"{00020424-0000-0000-C000-000000000046}")
        << key;
    EXPECT_EQ(ClassesRootValue(key + L"\\TypeLib"), GuidText(kSdkTypeLibraryId)) << key;
  }

  // The registered type library describes both interfaces as the marshaller
  // needs them: automation-compatible, every operation in its place.
  zb::ComPtr<ITypeLib> library;
  // Loads by identifier and version through the registry, so it also proves that the library's
  // file can be found. An assertion, since the loop dereferences the result.
  ASSERT_HRESULT_SUCCEEDED(LoadRegTypeLib(kSdkTypeLibraryId, kSdkTypeLibraryMajor,
                                          kSdkTypeLibraryMinor, LOCALE_NEUTRAL, library.put()));
  const struct {
    REFIID iid;
    UINT operations;
    const wchar_t* last;
  } interfaces[] = {{IID_SdkRequestService, 10, L"GetVersionThird"},
                    {IID_DesktopApplication, 10, L"MakeCompanyFile"}};
  for (const auto& entry : interfaces) {
    zb::ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(library->GetTypeInfoOfGuid(entry.iid, info.put()));
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->cFuncs, entry.operations);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    info->ReleaseTypeAttr(attributes);
    FUNCDESC* last = nullptr;
    // The index counts from zero: with 10 operations the last is number 9.
    ASSERT_HRESULT_SUCCEEDED(info->GetFuncDesc(entry.operations - 1, &last));
    // The offset is in bytes from the start of the function table. IUnknown's three methods fill
    // slots 0 to 2, so operation 9 sits in slot 3 + 9 = 12, which is 96 bytes with 8-byte
    // pointers. An operation added or lost before it would move it.
    EXPECT_EQ(last->oVft, 12 * sizeof(void*));
    BSTR raw = nullptr;
    UINT count = 0;
    // Room for one name asks for the operation's own and not its parameters'. The string becomes
    // the caller's, hence the owner on the next line.
    info->GetNames(last->memid, &raw, 1, &count);
    const zb::OwnedBstr name(raw);
    EXPECT_EQ(zb::BstrText(name.get()), entry.last);
    // Descriptions belong to the type information and go back through it, as the attributes did
    // above.
    info->ReleaseFuncDesc(last);
  }
}

void ExpectNothingRegistered() {
  for (const std::wstring& key : ProductRegistrationKeys()) {
    // Narrowed character by character for the message only, which suits the plain ASCII of key
    // names.
    EXPECT_FALSE(ClassesRootKeyExists(key)) << std::string(key.begin(), key.end());
  }
}

TEST_F(RegistrationTest, RegisteringTwiceWritesTheSameKeysAndUnregisteringRemovesThemAll) {
  // Checks the starting point: keys left over from elsewhere would make the first registration
  // prove nothing.
  ExpectNothingRegistered();
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    const ProgramRun run = RunProductProgram({L"/RegServer"});
    EXPECT_EQ(run.exitCode, 0u) << run.output();
    ExpectRegistered();
  }
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    // Spelled with a dash and in lower case, unlike in the other tests, so this also covers the
    // switch's other form. The second round shows that removing nothing is a success.
    const ProgramRun run = RunProductProgram({L"-unregserver"});
    EXPECT_EQ(run.exitCode, 0u) << run.output();
    ExpectNothingRegistered();
  }
}

TEST_F(RegistrationTest, AnotherServersRegistrationStaysUnlessReplacedOnPurpose) {
  // The foreign command line has an argument after the quoted path, while the message checked
  // below must name the path.
  WriteRegistrationOf(L"\"C:\\Program Files\\Zentavo\\Zentavo.exe\" /automation");
  const std::wstring installed = Registration();

  const ProgramRun refused = RunProductProgram({L"/RegServer"});
  EXPECT_EQ(refused.exitCode, 3u) << refused.output();
  EXPECT_TRUE(
      refused.has("registered with another server, \"C:\\Program Files\\Zentavo\\Zentavo.exe\""))
      << refused.output();
  EXPECT_TRUE(refused.has("--force")) << refused.output();
  // A refusal has to come before the first write: even keys the other server lacked, such as the
  // interfaces', must not appear.
  EXPECT_EQ(Registration(), installed);

  const ProgramRun unregistered = RunProductProgram({L"/UnregServer"});
  // Finding another server's registration is no failure for /UnregServer: it reports the fact,
  // exits with 0 and changes nothing.
  EXPECT_EQ(unregistered.exitCode, 0u) << unregistered.output();
  EXPECT_TRUE(unregistered.has("left in place")) << unregistered.output();
  EXPECT_EQ(Registration(), installed);

  const ProgramRun forced = RunProductProgram({L"/RegServer", L"--force"});
  EXPECT_EQ(forced.exitCode, 0u) << forced.output();
  ExpectRegistered();
  const ProgramRun removed = RunProductProgram({L"/UnregServer"});
  EXPECT_EQ(removed.exitCode, 0u) << removed.output();
  // After the forced registration the keys are the program's own, so the same switch that left
  // them before now removes them.
  EXPECT_FALSE(removed.has("left in place")) << removed.output();
  ExpectNothingRegistered();
}

TEST_F(RegistrationTest, ItsOwnPathSpelledOtherwiseIsItsOwnRegistration) {
  // Unquoted, lower case, forward slashes: the same program.
  std::wstring own = Lowered(ProductProgramPath());
  for (wchar_t& c : own) c = c == L'\\' ? L'/' : c;
  WriteRegistrationOf(own);
  const ProgramRun registered = RunProductProgram({L"/RegServer"});
  EXPECT_EQ(registered.exitCode, 0u) << registered.output();
  ExpectRegistered();
  // The run above replaced the unquoted spelling, since ExpectRegistered accepts only a quoted
  // path. It is written again so that /UnregServer too has to recognise it.
  WriteRegistrationOf(own);
  const ProgramRun removed = RunProductProgram({L"/UnregServer"});
  EXPECT_EQ(removed.exitCode, 0u) << removed.output();
  ExpectNothingRegistered();
}

TEST_F(RegistrationTest, AnUnregisteredProductCannotBeMadeAndNoneStarts) {
  zb::ComPtr<IUnknown> object;
  // Every kind of server is allowed, so the result means that no registration was found at all and
  // not just none of one kind.
  const HRESULT result = CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                          IID_IUnknown, object.put_void());
  EXPECT_EQ(result, REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
  EXPECT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
}

}  // namespace
}  // namespace zsim::testing
