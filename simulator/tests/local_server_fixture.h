#pragma once

// ZentavoSim.exe as the product is reached: a COM local server in a process
// of its own, started on a scratch company with a journal, registered for
// the test's lifetime, every call carried by the system's type-library
// marshaller.

#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

#include "bstr.h"
#include "journal_file.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "product_process.h"
#include "product_window.h"
#include "registration.h"
#include "request_processor.h"
#include "sdk_type_library.h"

namespace zsim::testing {

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(registration_.ok());
  }
  void TearDown() override {
    service_.reset();
    if (product_) product_->Close();
  }

  // Starts the product on the scratch company with a journal, with |extra|
  // options.
  void StartProduct(std::vector<std::wstring> extra = {}) {
    std::vector<std::wstring> arguments = {L"--company", company_.path(), L"--journal",
                                           journal_.path()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    product_ = ProductProcess::Start(arguments);
    ASSERT_TRUE(product_);
  }

  void CreateService() {
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                              IID_SdkRequestService, service_.put_void()));
    ASSERT_TRUE(service_);
  }

  std::wstring StartSession() {
    BSTR raw = nullptr;
    EXPECT_HRESULT_SUCCEEDED(service_->StartSession(nullptr, 0, &raw));
    const zb::OwnedBstr ticket(raw);
    return zb::BstrText(ticket.get());
  }

  struct Answer {
    HRESULT result;
    std::optional<std::wstring> response;
  };
  Answer Submit(const std::wstring& ticket, const std::wstring& request) {
    const zb::OwnedBstr ticketText(zb::MakeBstrNothrow(ticket));
    const zb::OwnedBstr requestText(zb::MakeBstrNothrow(request));
    BSTR raw = nullptr;
    const HRESULT result = service_->SubmitRequest(ticketText.get(), requestText.get(), &raw);
    const zb::OwnedBstr response(raw);
    return Answer{result, BstrArgument(response.get())};
  }

  // The calls journalled so far, object lifecycle left out.
  std::vector<JournalEntry> Calls() {
    const std::optional<std::vector<JournalEntry>> entries = ReadJournalFile(journal_.path());
    EXPECT_TRUE(entries);
    std::vector<JournalEntry> calls;
    for (const JournalEntry& entry : entries.value_or(std::vector<JournalEntry>{})) {
      if (entry.operation != L"CreateObject" && entry.operation != L"DestroyObject") {
        calls.push_back(entry);
      }
    }
    return calls;
  }

  // The thread's error information after a failed call is the product's,
  // when the system carries it across at all: Wine 8 carries none between
  // processes.
  static void ExpectErrorDescription(const wchar_t* expected) {
    const std::wstring description = TakeErrorDescription();
    if (description != L"<none>") {
      EXPECT_EQ(description, expected);
    }
  }

  static std::wstring TakeErrorDescription() {
    zb::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return L"<none>";
    BSTR raw = nullptr;
    info->GetDescription(&raw);
    const zb::OwnedBstr description(raw);
    return zb::BstrText(description.get());
  }

  zb::ComApartment apartment_;
  ProductRegistration registration_;
  ScratchFile company_{L"books.zvw"};
  ScratchFile journal_{L"journal.txt"};
  std::unique_ptr<ProductProcess> product_;
  zb::ComPtr<SdkRequestService> service_;
};

}  // namespace zsim::testing
