#include "text/com_error_description.h"

#include <gtest/gtest.h>

#include <string>

#include "support/counting_error_info.h"
#include "support/nothrow_new_failure.h"

namespace zb {
namespace {

using testing::CountingErrorInfo;

TEST(DescribeComError, WithoutErrorInfoIsEmpty) {
  SharedBstr description = DescribeComError(ComError(E_FAIL, nullptr, GUID_NULL));
  EXPECT_EQ(description.get(), nullptr);
  EXPECT_EQ(description.length(), 0u);
}

// Equal pointers, not just equal text, show that the BSTR itself was passed on.
TEST(DescribeComError, TakesTheDescriptionWithoutCopying) {
  BSTR text = SysAllocString(L"The account list is locked.");
  CountingErrorInfo info(text);
  info.AddRef();  // the error's reference
  ComError error(E_FAIL, &info, GUID_NULL);
  SharedBstr description = DescribeComError(error);
  EXPECT_EQ(description.get(), text);
  EXPECT_EQ(description.use_count(), 1);
  EXPECT_EQ(std::wstring(description.get(), description.length()), L"The account list is locked.");
}

TEST(DescribeComError, RecordFailureReportsOutOfMemory) {
  CountingErrorInfo info(SysAllocString(L"lost"));
  info.AddRef();
  ComError error(E_FAIL, &info, GUID_NULL);
  try {
    // Starts after the error is built and ends with the try block, so the handler runs without it.
    testing::FailNothrowNew failing;
    DescribeComError(error);
    ADD_FAILURE() << "a record was made";
  } catch (const ComError& outOfMemory) {
    EXPECT_EQ(outOfMemory.hr(), E_OUTOFMEMORY);
  }
}

TEST(DescribeComError, FailedDescriptionReadIsEmpty) {
  CountingErrorInfo info(nullptr, E_FAIL);
  info.AddRef();
  SharedBstr description = DescribeComError(ComError(E_FAIL, &info, GUID_NULL));
  EXPECT_EQ(description.get(), nullptr);
  EXPECT_EQ(description.length(), 0u);
}

TEST(DescribeComError, ReadsWhatTheSystemErrorInfoCarries) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    ICreateErrorInfo* creator = nullptr;
    ASSERT_EQ(CreateErrorInfo(&creator), S_OK);
    creator->SetDescription(const_cast<LPOLESTR>(L"Duplicate name."));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(creator->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // The info pointer from QueryInterface holds its own reference, so the object outlives this
    // release.
    creator->Release();
    SharedBstr description = DescribeComError(ComError(E_FAIL, info, GUID_NULL));
    EXPECT_EQ(std::wstring(description.get(), description.length()), L"Duplicate name.");
  }
  CoUninitialize();
}

}  // namespace
}  // namespace zb
