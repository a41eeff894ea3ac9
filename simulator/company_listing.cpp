/*
 * Turns a company into text for people: a short name cut from its file path, and a listing that
 * gives the accounts first and then a record count for each kind.
 */
#include "company_listing.h"

namespace zsim {

std::vector<std::pair<std::wstring, size_t>> RecordsByKind(const Company& company) {
  // A searched vector rather than a map keeps the kinds in first-seen order: records A, B, A give
  // (A, 2), (B, 1).
  std::vector<std::pair<std::wstring, size_t>> counts;
  for (const Record& record : company.records()) {
    bool counted = false;
    for (auto& entry : counts) {
      if (entry.first == record.kind) {
        ++entry.second;
        counted = true;
        break;
      }
    }
    if (!counted) counts.emplace_back(record.kind, 1);
  }
  return counts;
}

std::wstring CompanyName(const std::wstring& path) {
  std::wstring name = path;
  const size_t folder = name.find_last_of(L"\\/");
  if (folder != std::wstring::npos) name.erase(0, folder + 1);
  constexpr std::wstring_view kExtension = L".zvw";
  // The strict comparison leaves a file named just ".zvw" whole instead of cutting it to nothing.
  // The extension matches in any case, so "Shop.ZVW" gives "Shop".
  if (name.size() > kExtension.size() &&
      _wcsicmp(name.c_str() + name.size() - kExtension.size(), kExtension.data()) == 0) {
    name.resize(name.size() - kExtension.size());
  }
  return name;
}

std::wstring CompanyListing(const Company& company) {
  std::wstring text = L"Company file: " + company.path() + L"\n";
  text += L"Accounts: " + std::to_wstring(company.account_count()) + L"\n";
  for (const std::wstring& account : company.accounts()) text += L"  " + account + L"\n";
  text += L"Records: " + std::to_wstring(company.records().size()) + L"\n";
  for (const auto& [kind, count] : RecordsByKind(company)) {
    text += kind + L": " + std::to_wstring(count) + L"\n";
  }
  return text;
}

}  // namespace zsim
