#pragma once

// The project's simulated Zentavo product, started inside zvimport for
// --simulate and --company, so that a whole import runs without the product.

#include <memory>
#include <optional>
#include <string>

#include "console_output.h"
#include "json_object.h"
#include "simulator.h"

namespace zvimport {

class SimulatedProduct {
 public:
  // Opens the simulator's window, class objects and registration on a new
  // company, or on the company saved in |companyFile| (a new one when that
  // file does not exist yet); notes on the way go to |notes|. Null with
  // |error| set when that fails, and |companyUnreadable| set when it failed
  // on the company file. The calling thread must have COM initialised
  // apartment-threaded and must drop the product before it uninitialises COM.
  static std::unique_ptr<SimulatedProduct> Start(const std::optional<std::wstring>& companyFile,
                                                 OutputStream& notes, std::wstring& error,
                                                 bool& companyUnreadable);

  // What the company holds now: records by kind (with how many this run
  // added) and accounts.
  void PrintCompany(OutputStream& out) const;
  // The same as {records, records_added, accounts}.
  JsonObject CompanyJson() const;

  // The file of the company open now; empty when it has none.
  const std::wstring& CompanyPath() const { return simulator_->company().path(); }

  // Writes the company back to its --company file, if it came from one.
  bool SaveBack(OutputStream& notes, std::wstring& error);

  // For a process about to end abruptly: removes what would outlive it.
  // Safe on any thread.
  void RemoveRegistration() const { simulator_->RemoveRegistration(); }

 private:
  SimulatedProduct() = default;

  std::unique_ptr<zsim::Simulator> simulator_;
  std::optional<std::wstring> companyFile_;
  size_t recordsBefore_ = 0;
  size_t accountsBefore_ = 0;
};

// What new-company says after the product made a company file: its path
// when the product is |simulated| here (null: a product of its own, which
// does not tell).
std::wstring NewCompanyFileLine(const SimulatedProduct* simulated);

}  // namespace zvimport
