#pragma once

// What the import tests share: a COM apartment and a simulated product per
// test, generated request documents, request files, and readings of the
// product's journal.

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "simulator.h"

namespace zb_test {

// The query the library sends before any data: written out here, byte for
// byte, so that a change to the library's copy shows.
inline constexpr char kExpectedAccountQuery[] =
    "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' ><ZVXML>"
    "<ZVXMLMsgsRq onError = \"stopOnError\"><AccountQueryRq requestID = \"1\"></AccountQueryRq>"
    "</ZVXMLMsgsRq></ZVXML>";
static_assert(sizeof kExpectedAccountQuery - 1 == 196, "the account query is 196 bytes");

inline std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

inline size_t CountOf(const std::wstring& text, const std::wstring& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The <CustomerAdd> element of the |index|th customer; |name| defaults to a
// numbered one.
inline std::wstring CustomerAdd(int index, const std::wstring& name = {}) {
  return L"<CustomerAdd><Name>" + (name.empty() ? L"Customer " + std::to_wstring(index) : name) +
         L"</Name><CompanyName>Firm " + std::to_wstring(index) +
         L" &amp; Sons</CompanyName><Phone>555-" + std::to_wstring(1000 + index) +
         L"</Phone></CustomerAdd>";
}

// A request document as hosts write them: declaration, document type, one
// request block, one add request per line.
inline std::wstring AddRequestsDocument(
    const std::vector<std::wstring>& adds,
    const std::wstring& declaration = L"<?xml version=\"1.0\" ?>") {
  std::wstring document = declaration +
                          L"\r\n<!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' >\r\n"
                          L"<ZVXML>\r\n<ZVXMLMsgsRq onError = \"stopOnError\">\r\n";
  for (size_t i = 0; i < adds.size(); ++i) {
    document += L"  <CustomerAddRq requestID = \"" + std::to_wstring(i + 1) + L"\">" + adds[i] +
                L"</CustomerAddRq>\r\n";
  }
  document += L"</ZVXMLMsgsRq>\r\n</ZVXML>\r\n";
  return document;
}

inline std::vector<std::wstring> NumberedCustomers(int count) {
  std::vector<std::wstring> adds;
  for (int i = 1; i <= count; ++i) adds.push_back(CustomerAdd(i));
  return adds;
}

inline std::vector<zsim::Record> RecordsOf(const std::vector<std::wstring>& adds) {
  std::vector<zsim::Record> records;
  for (const auto& add : adds) records.push_back(zsim::Record{L"Customer", add});
  return records;
}

// A file in the temporary folder, removed again at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes, const wchar_t* suffix = L".xml") {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    static int serial = 0;
    path_ = std::wstring(folder) + L"zb_import_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++serial) + suffix;
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty()) {
      EXPECT_TRUE(
          WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    CloseHandle(file);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { DeleteFileW(path_.c_str()); }

  const std::wstring& path() const { return path_; }
  wchar_t* c_path() { return &path_[0]; }

 private:
  std::wstring path_;
};

// One simulated product per test, stopped before COM goes. Options() and
// the company are the test's to choose before Start().
class ProductTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment_.hr()); }
  void TearDown() override {
    if (simulator_) {
      simulator_->Stop();
      // Whatever the outcome, the library let go of every object.
      EXPECT_EQ(simulator_->live_objects(), 0);
      EXPECT_EQ(simulator_->outstanding_references(), 0);
      EXPECT_EQ(simulator_->open_sessions(), 0u);
      EXPECT_FALSE(simulator_->connected());
    }
    simulator_.reset();
  }

  zsim::Simulator& Start(zsim::SimulatorOptions options = {}) {
    simulator_ = zsim::Simulator::Start(std::move(options));
    return *simulator_;
  }
  zsim::Simulator& sim() { return *simulator_; }

  // The operations the product saw, in order, each as its name.
  std::vector<std::wstring> Operations() const {
    std::vector<std::wstring> names;
    for (const auto& entry : simulator_->journal()) names.push_back(entry.operation);
    return names;
  }
  // The request texts of every submission, in order.
  std::vector<std::wstring> Submissions() const {
    std::vector<std::wstring> requests;
    for (const auto& entry : simulator_->JournalOf(L"SubmitRequest")) {
      requests.push_back(entry.arguments.at(1).value_or(L"<null>"));
    }
    return requests;
  }

  zb::ComApartment apartment_;
  std::unique_ptr<zsim::Simulator> simulator_;
};

// The journal of a full, successful import with |documentSubmissions|
// chunks of the caller's document.
inline std::vector<std::wstring> SuccessfulImportOperations(int documentSubmissions) {
  std::vector<std::wstring> operations = {L"CreateObject", L"GetVersionFirst", L"Connect",
                                          L"StartSession", L"SubmitRequest"};
  for (int i = 0; i < documentSubmissions; ++i) operations.push_back(L"SubmitRequest");
  operations.insert(operations.end(), {L"StopSession", L"Disconnect", L"DestroyObject"});
  return operations;
}

}  // namespace zb_test
