/*
 * Checks two string helpers behind the company file save dialog: one appends .zvw in place to a
 * path in a fixed buffer, the other turns a bar-separated filter into the zero-separated list the
 * system dialog takes. The extension cases run from ordinary names through a nearly full buffer to
 * one with no terminator; wherever the helper refuses, the buffer must come back unchanged. Each
 * case builds its own input, so their order does not matter.
 */
#include "company/company_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "company/new_company_file.h"
#include "platform/framework/file_dialog.h"

namespace {

struct NameCase {
  const char* row;
  const wchar_t* chosen;
  const wchar_t* result;
};

// The boundary is one of length: a.zvw has five characters and is kept, while .zvw alone has four
// and becomes .zvw.zvw. Case is ignored in the match but kept in the result.
const NameCase kNameCases[] = {
    {"no extension", L"C:\\books\\acme", L"C:\\books\\acme.zvw"},
    {"the extension", L"C:\\books\\acme.zvw", L"C:\\books\\acme.zvw"},
    {"the extension in capitals", L"C:\\books\\acme.ZVW", L"C:\\books\\acme.ZVW"},
    {"the extension in mixed case", L"C:\\books\\acme.zVw", L"C:\\books\\acme.zVw"},
    {"another extension", L"C:\\books\\acme.txt", L"C:\\books\\acme.txt.zvw"},
    {"extension-like ending without dot", L"C:\\books\\acmezvw", L"C:\\books\\acmezvw.zvw"},
    {"five characters ending in it", L"a.zvw", L"a.zvw"},
    {"the extension alone", L".zvw", L".zvw.zvw"},
    {"the extension alone in capitals", L".ZVW", L".ZVW.zvw"},
    {"four characters", L"abcd", L"abcd.zvw"},
    {"one character", L"a", L"a.zvw"},
    {"empty", L"", L".zvw"},
    // Only ASCII letters are folded: a fullwidth "Ｚ" is no "z".
    {"lookalike letter", L"C:\\a.\xff3avw", L"C:\\a.\xff3avw.zvw"},
};

TEST(CompanyFileNameTest, ExtensionIsAppendedUnlessTheNameEndsInIt) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.row);
    wchar_t path[zb::kCompanyFilePathCapacity] = {};
    wcscpy_s(path, c.chosen);
    EXPECT_TRUE(zb::EnsureCompanyFileExtension(path, zb::kCompanyFilePathCapacity));
    EXPECT_EQ(std::wstring(path), c.result);
  }
}

TEST(CompanyFileNameTest, FullBufferLeavesThePathAsItWas) {
  struct Row {
    const char* row;
    std::size_t length;  // of the chosen path, all 'a'
    bool fits;
  };
  // 1024 characters with terminator: the extension needs 4 more.
  const Row rows[] = {
      {"room for the extension", 1019, true},
      {"one character short", 1020, false},
      {"buffer full", 1023, false},
  };
  // 1019 characters, 4 more and the terminator make exactly 1024, so the first row fits; 1020
  // would need 1025 and has to be refused before anything is written.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    std::vector<wchar_t> path(zb::kCompanyFilePathCapacity, L'\0');
    std::fill_n(path.begin(), row.length, L'a');
    // A canary after the buffer shows any write past its end.
    path.push_back(L'#');
    const std::wstring before(path.data());
    EXPECT_EQ(zb::EnsureCompanyFileExtension(path.data(), zb::kCompanyFilePathCapacity), row.fits);
    EXPECT_EQ(path.back(), L'#');
    if (row.fits) {
      EXPECT_EQ(std::wstring(path.data()), before + L".zvw");
    } else {
      EXPECT_EQ(std::wstring(path.data()), before);
    }
  }
}

TEST(CompanyFileNameTest, LongPathEndingInTheExtensionIsKept) {
  std::vector<wchar_t> path(zb::kCompanyFilePathCapacity, L'\0');
  // 1019 + 4 = 1023 characters and the terminator fill the buffer. Success here means that a
  // missing extension is established before the room for one is.
  const std::wstring chosen = std::wstring(1019, L'a') + L".zvw";
  std::copy(chosen.begin(), chosen.end(), path.begin());
  EXPECT_TRUE(zb::EnsureCompanyFileExtension(path.data(), zb::kCompanyFilePathCapacity));
  EXPECT_EQ(std::wstring(path.data()), chosen);
}

TEST(CompanyFileNameTest, UnterminatedBufferIsRefused) {
  // No terminator within the eight elements, so the search for the end must stop at the capacity
  // given.
  std::vector<wchar_t> path(8, L'a');
  EXPECT_FALSE(zb::EnsureCompanyFileExtension(path.data(), path.size()));
  EXPECT_EQ(std::wstring(path.begin(), path.end()), std::wstring(8, L'a'));
}

TEST(SaveDialogFilterTest, BarsBecomeTerminatorsAndOneMoreEndsTheList) {
  struct Row {
    const char* row;
    const wchar_t* filter;
    std::wstring system;  // with every terminator, the final one of c_str() included
  };
  using namespace std::string_literals;
  // The s suffix keeps the embedded zeros; a string built from a plain literal would end at the
  // first.
  const Row rows[] = {
      {"one pair", L"Zentavo files (*.zvw)|*.zvw|", L"Zentavo files (*.zvw)\0*.zvw\0\0\0"s},
      {"two pairs", L"A|*.a|B|*.b|", L"A\0*.a\0B\0*.b\0\0\0"s},
      {"no closing bar", L"A|*.a", L"A\0*.a\0\0"s},
      {"null", nullptr, L"\0\0"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    const std::wstring text = zb::SystemFilterText(row.filter);
    // The terminator of c_str() lies past size() and is part of what the system reads, hence the
    // extra character: for null, one zero is in the text and the second comes from c_str().
    EXPECT_EQ(std::wstring(text.c_str(), text.size() + 1), row.system);
  }
}

}  // namespace
