#pragma once

// What the simulator's tests share: a COM apartment per test and the calls a
// client makes, written once.

#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <string>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"
#include "simulator.h"
#include "text/owned_bstr.h"

namespace zsim::testing {

// The account query document a client sends to learn how many accounts the
// open company holds (196 bytes).
inline constexpr char kAccountQuery[] =
    "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' ><ZVXML>"
    "<ZVXMLMsgsRq onError = \"stopOnError\"><AccountQueryRq requestID = \"1\"></AccountQueryRq>"
    "</ZVXMLMsgsRq></ZVXML>";
static_assert(sizeof kAccountQuery - 1 == 196, "the account query is 196 bytes");

inline std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

inline size_t CountOf(const std::wstring& text, const std::wstring& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

using ComApartment = zb::ComApartment;

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    simulator_ = Simulator::Start(Options());
  }
  void TearDown() override { simulator_.reset(); }

  virtual SimulatorOptions Options() { return {}; }

  zb::ComPtr<SdkRequestService> CreateService() {
    zb::ComPtr<SdkRequestService> service;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                              IID_SdkRequestService, service.put_void()));
    return service;
  }

  // A ticket of an open session on |service|.
  std::wstring StartSession(SdkRequestService* service) {
    zb::OwnedBstr ticket;
    EXPECT_HRESULT_SUCCEEDED(service->StartSession(nullptr, 0, ticket.put()));
    return zb::BstrText(ticket.get());
  }

  struct Answer {
    HRESULT result;
    std::wstring response;
  };
  static Answer Submit(SdkRequestService* service, const std::wstring& ticket,
                       const std::wstring& request) {
    zb::OwnedBstr ticketText = zb::MakeBstrNothrow(ticket);
    zb::OwnedBstr requestText = zb::MakeBstrNothrow(request);
    zb::OwnedBstr response;
    const HRESULT result =
        service->SubmitRequest(ticketText.get(), requestText.get(), response.put());
    return Answer{result, zb::BstrText(response.get())};
  }

  // The description of the thread's error information; empty when none.
  static std::wstring TakeErrorDescription() {
    zb::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return L"";
    zb::OwnedBstr description;
    info->GetDescription(description.put());
    return zb::BstrText(description.get());
  }

  ComApartment apartment_;
  std::unique_ptr<Simulator> simulator_;
};

}  // namespace zsim::testing
