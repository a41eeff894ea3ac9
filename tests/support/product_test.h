#pragma once

// The simulated product for one test, or for one row of a table of cases,
// with the checks that the code under test let go of it again.

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_apartment.h"
#include "simulator.h"

namespace zb_test {

// Starts the simulated product when made. When it goes, it stops the product
// and checks that, whatever the outcome, the code under test released every
// object and reference, stopped every session and closed the connection. Made
// inside a row's SCOPED_TRACE, its failures name the row.
class ProductScope {
 public:
  explicit ProductScope(zsim::SimulatorOptions options = {})
      : simulator_(zsim::Simulator::Start(std::move(options))) {}
  ProductScope(const ProductScope&) = delete;
  ProductScope& operator=(const ProductScope&) = delete;
  ~ProductScope() {
    simulator_->Stop();
    EXPECT_EQ(simulator_->live_objects(), 0);
    EXPECT_EQ(simulator_->outstanding_references(), 0);
    EXPECT_EQ(simulator_->open_sessions(), 0u);
    EXPECT_FALSE(simulator_->connected());
  }

  zsim::Simulator& sim() const { return *simulator_; }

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

 private:
  std::unique_ptr<zsim::Simulator> simulator_;
};

// A COM apartment for the test's thread and at most one product at a time,
// which goes, with its checks, before the apartment does.
class ProductTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment_.hr()); }
  void TearDown() override { product_.reset(); }

  // Ends the product before, if there is one, with its checks.
  zsim::Simulator& Start(zsim::SimulatorOptions options = {}) {
    product_.reset();
    product_.emplace(std::move(options));
    return product_->sim();
  }
  zsim::Simulator& sim() { return product_->sim(); }
  std::vector<std::wstring> Operations() const { return product_->Operations(); }
  std::vector<std::wstring> Submissions() const { return product_->Submissions(); }

 private:
  zb::ComApartment apartment_;
  std::optional<ProductScope> product_;
};

}  // namespace zb_test
