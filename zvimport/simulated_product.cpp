#include "simulated_product.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "shown_text.h"

namespace zvimport {

namespace {

// A company of thousands of accounts would bury the rest of the summary.
constexpr size_t kAccountsListed = 20;

// Kinds and account names come from the documents imported.
std::wstring Shown(const std::wstring& name) {
  return Utf8ToWide(ShownText(WideToUtf8(name), 65001));
}

}  // namespace

std::unique_ptr<SimulatedProduct> SimulatedProduct::Start(
    const std::optional<std::wstring>& companyFile, OutputStream& notes, std::wstring& error,
    bool& companyUnreadable) {
  companyUnreadable = false;
  zsim::SimulatorOptions options;
  if (companyFile) {
    if (GetFileAttributesW(companyFile->c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD missing = GetLastError();
      if (missing != ERROR_FILE_NOT_FOUND) {
        error =
            L"cannot read the company file '" + *companyFile + L"': " + SystemErrorText(missing);
        companyUnreadable = true;
        return nullptr;
      }
      notes.Write(L"company file '" + *companyFile +
                  L"' does not exist yet; starting on a new company\n");
    } else {
      std::optional<zsim::Company> company = zsim::Company::Load(*companyFile);
      if (!company) {
        error = L"'" + *companyFile +
                L"' is not a company file that the simulator saved (or cannot be read)";
        companyUnreadable = true;
        return nullptr;
      }
      options.company = std::move(*company);
    }
  }
  std::unique_ptr<SimulatedProduct> product(new SimulatedProduct());
  product->companyFile_ = companyFile;
  product->recordsBefore_ = options.company.records().size();
  product->accountsBefore_ = options.company.account_count();
  try {
    product->simulator_ = zsim::Simulator::Start(std::move(options));
  } catch (const std::exception& failure) {
    error = L"the simulated product could not start: " + Utf8ToWide(failure.what());
    return nullptr;
  }
  return product;
}

void SimulatedProduct::PrintCompany(OutputStream& out) const {
  const zsim::Company& company = simulator_->company();
  std::wstring text = L"company";
  if (!company.path().empty()) text += L" '" + company.path() + L"'";
  text += L" (simulated product)\n";

  const std::vector<zsim::Record>& records = company.records();
  std::vector<std::pair<std::wstring, size_t>> byKind;
  for (const zsim::Record& record : records) {
    bool found = false;
    for (auto& entry : byKind) {
      if (entry.first == record.kind) {
        ++entry.second;
        found = true;
        break;
      }
    }
    if (!found) byKind.emplace_back(record.kind, 1);
  }
  text += L"  records: " + std::to_wstring(records.size());
  if (records.size() >= recordsBefore_) {
    text += L" (" + std::to_wstring(records.size() - recordsBefore_) + L" added now)";
  }
  text += L"\n";
  for (const auto& entry : byKind) {
    text += L"    " + Shown(entry.first) + L": " + std::to_wstring(entry.second) + L"\n";
  }

  const std::vector<std::wstring>& accounts = company.accounts();
  text += L"  accounts: " + std::to_wstring(accounts.size());
  if (accounts.size() >= accountsBefore_) {
    text += L" (" + std::to_wstring(accounts.size() - accountsBefore_) + L" added now)";
  }
  text += L"\n";
  for (size_t i = 0; i < accounts.size() && i < kAccountsListed; ++i) {
    text += L"    " + Shown(accounts[i]) + L"\n";
  }
  if (accounts.size() > kAccountsListed) {
    text += L"    ... and " + std::to_wstring(accounts.size() - kAccountsListed) + L" more\n";
  }
  out.Write(text);
}

JsonObject SimulatedProduct::CompanyJson() const {
  const zsim::Company& company = simulator_->company();
  const size_t records = company.records().size();
  JsonObject json;
  json.AddNumber("records", static_cast<int64_t>(records))
      .AddNumber("records_added",
                 static_cast<int64_t>(records >= recordsBefore_ ? records - recordsBefore_ : 0))
      .AddNumber("accounts", static_cast<int64_t>(company.account_count()));
  return json;
}

bool SimulatedProduct::SaveBack(OutputStream& notes, std::wstring& error) {
  if (!companyFile_) return true;
  if (!simulator_->company().Save(*companyFile_)) {
    error =
        L"cannot save the company to '" + *companyFile_ + L"': " + SystemErrorText(GetLastError());
    return false;
  }
  notes.Write(L"company saved to '" + *companyFile_ + L"'\n");
  return true;
}

std::wstring NewCompanyFileLine(const SimulatedProduct* simulated) {
  if (simulated && !simulated->CompanyPath().empty()) {
    return L"created the company file '" + simulated->CompanyPath() +
           L"', now open in the product\n";
  }
  return L"created the company file chosen in the dialog; Zentavo has it open\n";
}

}  // namespace zvimport
