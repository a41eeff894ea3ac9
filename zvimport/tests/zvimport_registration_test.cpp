// zvimport --simulate serves the product's classes inside its own process:
// whatever registration of the product the machine holds must come out of a
// run exactly as it went in, whether the run ends or is killed.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "registration.h"
#include "support/registry_snapshot.h"
#include "tests/product_process.h"
#include "zvimport_run.h"

namespace {

using zvimport_test::Customers;
using zvimport_test::End;
using zvimport_test::Example;
using zvimport_test::Header;
using zvimport_test::ProcessRun;
using zvimport_test::TempDocument;
using zvimport_test::ZvimportProcess;

std::wstring Registration() {
  return zb_test::ClassesRootSnapshot(zsim::ProductRegistrationKeys());
}

// What the run does: end by itself, or be killed while it imports.
enum class Ending { kFinished, kKilled };

struct RegistrationCase {
  const char* name;
  bool registeredBefore;
  Ending ending;
};

class SimulateRegistrationTest : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(SimulateRegistrationTest, LeavesTheRegistrationAsItFoundIt) {
  const RegistrationCase& test = GetParam();
  std::unique_ptr<zsim::testing::ProductRegistration> registration;
  if (test.registeredBefore) {
    registration = std::make_unique<zsim::testing::ProductRegistration>();
    ASSERT_TRUE(registration->ok());
  }
  const std::wstring before = Registration();

  if (test.ending == Ending::kFinished) {
    const ProcessRun run =
        zvimport_test::RunZvimport({L"import", L"--simulate", Example(L"small-import.xml")});
    EXPECT_EQ(run.exitCode, 0u) << run.output();
    EXPECT_TRUE(run.has("result 1000: Success")) << run.output();
  } else {
    // Long enough to be under way when it is killed.
    const TempDocument document(L"registration-kill.xml", Header() + Customers(1, 200000) + End());
    ZvimportProcess running({L"import", L"--simulate", document.path()});
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (running.StderrSoFar().find("elements submitted") == std::string::npos &&
           GetTickCount64() < deadline) {
      Sleep(20);
    }
    ASSERT_NE(running.StderrSoFar().find("elements submitted"), std::string::npos)
        << "the import did not get under way";
    const zb::ScopedKernelHandle process(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, running.id()));
    ASSERT_TRUE(process);
    TerminateProcess(process.get(), 77);
    WaitForSingleObject(process.get(), 10000);
    EXPECT_EQ(running.Wait().exitCode, 77u);
  }
  EXPECT_EQ(Registration(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SimulateRegistrationTest,
    ::testing::Values(RegistrationCase{"Registered_Finished", true, Ending::kFinished},
                      RegistrationCase{"Registered_Killed", true, Ending::kKilled},
                      RegistrationCase{"Unregistered_Finished", false, Ending::kFinished}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
