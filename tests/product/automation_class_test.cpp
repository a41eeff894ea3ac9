#include "product/automation_class.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "support/open_handles.h"

namespace {

// These tests write the product's own registration, so no simulated product
// may run meanwhile; every case removes what it wrote.
constexpr char kVersionProgId[] = "Zentavo.Application.CompanyTest";
const std::string kProgId = kZentavoAutomationProgId;

struct Value {
  DWORD type = REG_SZ;
  std::string bytes;  // stored exactly, terminator only if it holds one
};

Value Text(const std::string& text) { return {REG_SZ, text + '\0'}; }

void WriteDefault(const std::string& keyPath, const Value* value) {
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &created, nullptr),
            ERROR_SUCCESS)
      << keyPath;
  const zb::ScopedRegistryKey key(created);
  if (value) {
    EXPECT_EQ(RegSetValueExA(key.get(), nullptr, 0, value->type,
                             reinterpret_cast<const BYTE*>(value->bytes.data()),
                             static_cast<DWORD>(value->bytes.size())),
              ERROR_SUCCESS)
        << keyPath;
  }
}

using zb_test::OpenHandles;

// The registration one case writes: "CurVer" (absent when null) naming a
// version, whose "CLSID" key holds |classId| (no key when null).
struct RegistryCase {
  const char* row;
  bool progIdKey;
  std::optional<Value> currentVersion;
  std::string versionProgId;  // the key the "CLSID" key goes below
  bool classIdKey;
  std::optional<Value> classId;
  HRESULT expected;  // 1 stands for "the parser's own failure"
};

constexpr HRESULT kParserFailure = 1;

std::vector<RegistryCase> Cases() {
  const std::string name127(127, 'v');
  const std::string name128(128, 'v');
  const std::string goodId = "{17D62A0C-C64F-486C-A1BB-24A6E4230765}";
  const Value good = Text(goodId);
  return {
      {"nothing registered", false, std::nullopt, kVersionProgId, false, std::nullopt, E_FAIL},
      {"no CurVer key", true, std::nullopt, kVersionProgId, true, good, E_FAIL},
      {"CurVer without value", true, Value{REG_NONE, ""}, kVersionProgId, true, good, E_FAIL},
      {"CurVer of type REG_EXPAND_SZ", true,
       Value{REG_EXPAND_SZ, kVersionProgId + std::string(1, '\0')}, kVersionProgId, true, good,
       E_FAIL},
      {"CurVer of 127 characters", true, Text(name127), name127, true, good, S_OK},
      {"CurVer of 128 characters", true, Text(name128), name128, true, good, E_FAIL},
      // Wine's registry counts room for the missing terminator itself and
      // reports the value as too long; elsewhere it arrives unterminated and
      // filling the buffer, and must be refused all the same.
      {"CurVer filling the buffer without terminator", true, Value{REG_SZ, name128}, name128, true,
       good, E_FAIL},
      {"CurVer of 127 characters without terminator", true, Value{REG_SZ, name127}, name127, true,
       good, S_OK},
      {"version without CLSID key", true, Text(kVersionProgId), kVersionProgId, false, std::nullopt,
       E_FAIL},
      {"CLSID of type REG_EXPAND_SZ", true, Text(kVersionProgId), kVersionProgId, true,
       Value{REG_EXPAND_SZ, goodId + '\0'}, E_FAIL},
      {"CLSID filling the buffer without terminator", true, Text(kVersionProgId), kVersionProgId,
       true, Value{REG_SZ, goodId + std::string(128 - goodId.size(), ' ')}, E_FAIL},
      {"CLSID that is no class identifier", true, Text(kVersionProgId), kVersionProgId, true,
       Text("not a class identifier"), kParserFailure},
      {"success", true, Text(kVersionProgId), kVersionProgId, true, good, S_OK},
  };
}

class AutomationClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveAll();
    // The first use of HKEY_CLASSES_ROOT opens a handle that stays; make it
    // before anyone counts.
    CLSID ignored{};
    zb::ResolveAutomationClassId(&ignored);
  }
  void TearDown() override { RemoveAll(); }

  void RemoveAll() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId.c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kVersionProgId);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, std::string(127, 'v').c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, std::string(128, 'v').c_str());
  }

  void Write(const RegistryCase& c) {
    if (c.progIdKey) WriteDefault(kProgId, nullptr);
    if (c.currentVersion) {
      const Value& value = *c.currentVersion;
      WriteDefault(kProgId + "\\CurVer", value.type == REG_NONE ? nullptr : &value);
    }
    if (c.classIdKey) {
      WriteDefault(c.versionProgId + "\\CLSID", c.classId ? &*c.classId : nullptr);
    }
  }
};

TEST_F(AutomationClassTest, RegistryCases) {
  CLSID parsed{};
  const HRESULT parserFailure =
      CLSIDFromString(const_cast<LPOLESTR>(L"not a class identifier"), &parsed);
  ASSERT_LT(parserFailure, 0);
  ASSERT_NE(parserFailure, E_FAIL) << "the parser's code must be told apart";

  for (const RegistryCase& c : Cases()) {
    SCOPED_TRACE(c.row);
    Write(c);
    const std::set<uintptr_t> before = OpenHandles();
    CLSID classId = CLSID_NULL;
    const HRESULT result = zb::ResolveAutomationClassId(&classId);
    EXPECT_EQ(OpenHandles(), before) << "a key was left open";
    EXPECT_EQ(result, c.expected == kParserFailure ? parserFailure : c.expected);
    if (c.expected == S_OK) {
      EXPECT_TRUE(IsEqualCLSID(classId, CLSID_DesktopApplication));
    }
    RemoveAll();
  }
}

TEST_F(AutomationClassTest, HandleProbeSeesAnOpenKey) {
  // Without this the "no key left open" checks above could pass blind.
  WriteDefault(kProgId, nullptr);
  const std::set<uintptr_t> before = OpenHandles();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kProgId.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(OpenHandles().size(), before.size() + 1);
  RegCloseKey(key);
  EXPECT_EQ(OpenHandles(), before);
}

TEST_F(AutomationClassTest, NothingIsCachedBetweenCalls) {
  Write(Cases().back());
  CLSID classId{};
  ASSERT_EQ(zb::ResolveAutomationClassId(&classId), S_OK);
  RemoveAll();
  EXPECT_EQ(zb::ResolveAutomationClassId(&classId), E_FAIL);
}

}  // namespace
