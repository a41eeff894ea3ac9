#pragma once

// The project's simulated Zentavo product, started inside zvimport for
// --simulate and --company, so that a whole import runs without the product.

#include <memory>
#include <optional>
#include <string>

#include "console_output.h"
#include "simulator.h"

namespace zvimport {

class SimulatedProduct {
 public:
  // Opens the simulator's window, class objects and registration on a new
  // company, or on the company saved in |companyFile| (a new one when that
  // file does not exist yet). Null with |error| set when that fails, and
  // |companyUnreadable| set when it failed on the company file. The
  // calling thread must have COM initialised apartment-threaded and must
  // drop the product before it uninitialises COM.
  static std::unique_ptr<SimulatedProduct> Start(const std::optional<std::wstring>& companyFile,
                                                 std::wstring& error, bool& companyUnreadable);

  // What the company holds now: records by kind (with how many this run
  // added) and accounts.
  void PrintCompany(OutputStream& out) const;

  // Writes the company back to its --company file, if it came from one.
  bool SaveBack(std::wstring& error);

 private:
  SimulatedProduct() = default;

  std::unique_ptr<zsim::Simulator> simulator_;
  std::optional<std::wstring> companyFile_;
  size_t recordsBefore_ = 0;
  size_t accountsBefore_ = 0;
};

}  // namespace zvimport
