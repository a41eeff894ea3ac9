#pragma once

// What the simulator's tests share: a COM apartment per test and the calls a
// client makes, written once.

#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <string>

#include "bstr.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"
#include "simulator.h"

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
    ASSERT_HRESULT_SUCCEEDED(apartment_.result());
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
    Bstr ticket;
    BSTR raw = nullptr;
    EXPECT_HRESULT_SUCCEEDED(service->StartSession(nullptr, 0, &raw));
    ticket.reset(raw);
    return BstrText(ticket.get());
  }

  struct Answer {
    HRESULT result;
    std::wstring response;
  };
  static Answer Submit(SdkRequestService* service, const std::wstring& ticket,
                       const std::wstring& request) {
    Bstr ticketText(AllocBstr(ticket));
    Bstr requestText(AllocBstr(request));
    BSTR raw = nullptr;
    const HRESULT result = service->SubmitRequest(ticketText.get(), requestText.get(), &raw);
    Bstr response(raw);
    return Answer{result, BstrText(response.get())};
  }

  // The description of the thread's error information; empty when none.
  static std::wstring TakeErrorDescription() {
    zb::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return L"";
    BSTR raw = nullptr;
    info->GetDescription(&raw);
    Bstr description(raw);
    return BstrText(description.get());
  }

  ComApartment apartment_;
  std::unique_ptr<Simulator> simulator_;
};

}  // namespace zsim::testing
