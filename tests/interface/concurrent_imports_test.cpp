// Several host threads, each in an apartment of its own (single-threaded ones
// and the process's multithreaded one), importing at the same time through
// the one loaded DLL into a product that takes calls from any thread. Every
// import must get a session of its own and hand exactly its own elements to
// it, in order; every session is stopped and every connection closed.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_apartment.h"
#include "product/desktop_sdk.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

// The product's side, shared by every service object on every thread.
class ThreadSafeProduct {
 public:
  struct Session {
    bool open = true;
    std::vector<std::wstring> requests;
  };

  std::wstring StartSession() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::wstring ticket = L"{TICKET-" + std::to_wstring(++issued_) + L"}";
    sessions_[ticket];
    if (++openNow_ > mostOpen_) mostOpen_ = openNow_;
    return ticket;
  }
  bool StopSession(const std::wstring& ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(ticket);
    if (found == sessions_.end() || !found->second.open) return false;
    found->second.open = false;
    --openNow_;
    return true;
  }
  bool Submit(const std::wstring& ticket, const std::wstring& request) {
    // A product takes its time, so that the imports overlap.
    Sleep(2);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(ticket);
    if (found == sessions_.end() || !found->second.open) return false;
    found->second.requests.push_back(request);
    return true;
  }
  std::map<std::wstring, Session> sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
  }
  // The most sessions that were open at one time.
  int most_open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostOpen_;
  }

  std::atomic<long> liveObjects{0};
  std::atomic<long> connections{0};

 private:
  mutable std::mutex mutex_;
  unsigned issued_ = 0;
  int openNow_ = 0;
  int mostOpen_ = 0;
  std::map<std::wstring, Session> sessions_;
};

std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

class FreeThreadedService final : public SdkRequestService {
 public:
  explicit FreeThreadedService(ThreadSafeProduct& product) : product_(product) {
    ++product_.liveObjects;
  }
  ~FreeThreadedService() { --product_.liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_SdkRequestService) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<SdkRequestService*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE SubmitRequest(BSTR ticket, BSTR request, BSTR* response) override {
    *response = nullptr;
    const std::wstring text = Text(request);
    if (!product_.Submit(Text(ticket), text)) return E_FAIL;
    // Two accounts for the account query; an answer without a status for
    // anything else.
    const wchar_t* answer =
        text.find(L"<AccountQueryRq") != std::wstring::npos
            ? L"<ZVXML><ZVXMLMsgsRs><AccountQueryRs requestID=\"1\" statusCode=\"0\" "
              L"statusSeverity=\"Info\" statusMessage=\"Status OK\"><AccountRet><Name>A</Name>"
              L"</AccountRet><AccountRet><Name>B</Name></AccountRet></AccountQueryRs>"
              L"</ZVXMLMsgsRs></ZVXML>"
            : L"<ZVXML><ZVXMLMsgsRs></ZVXMLMsgsRs></ZVXML>";
    *response = SysAllocString(answer);
    return *response ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Connect(BSTR, BSTR) override {
    ++product_.connections;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Disconnect() override {
    --product_.connections;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE StartSession(BSTR, int, BSTR* ticket) override {
    *ticket = SysAllocString(product_.StartSession().c_str());
    return *ticket ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE StopSession(BSTR ticket) override {
    return product_.StopSession(Text(ticket)) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVersionFirst(short* value) override {
    *value = 13;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVersionSecond(short* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved11(short*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVersionThird(short* value) override {
    *value = 0;
    return S_OK;
  }

 private:
  ThreadSafeProduct& product_;
  std::atomic<ULONG> references_{1};
};

// One class object for every apartment; it lives on the test's stack.
class ServiceFactory final : public IClassFactory {
 public:
  explicit ServiceFactory(ThreadSafeProduct& product) : product_(product) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* service = new FreeThreadedService(product_);
    const HRESULT hr = service->QueryInterface(iid, out);
    service->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ThreadSafeProduct& product_;
};

// COM on this thread, in its own single-threaded apartment or in the
// process's multithreaded one, with the class object registered there: a
// registration serves the apartment that made it.
class ThreadApartment {
 public:
  ThreadApartment(bool multithreaded, IClassFactory* factory, bool registers)
      : result_(CoInitializeEx(nullptr,
                               multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED)) {
    if (SUCCEEDED(result_) && registers) {
      result_ = CoRegisterClassObject(CLSID_SdkRequestService, factory, CLSCTX_INPROC_SERVER,
                                      REGCLS_MULTIPLEUSE, &cookie_);
    }
  }
  ThreadApartment(const ThreadApartment&) = delete;
  ThreadApartment& operator=(const ThreadApartment&) = delete;
  ~ThreadApartment() {
    if (cookie_) CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
  DWORD cookie_ = 0;
};

// Lets every thread go at once, once all have come.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) released_.notify_all();
    released_.wait(lock, [&] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int waiting_;
};

thread_local DWORD t_importingThread = 0;
std::atomic<int> g_callbacksElsewhere{0};
void __stdcall CheckProgressThread(int, unsigned long) {
  if (GetCurrentThreadId() != t_importingThread) ++g_callbacksElsewhere;
}

// The customer adds of import |import| on thread |thread|, named so that
// each belongs to one import only.
std::vector<std::wstring> AddsOf(int thread, int import) {
  std::vector<std::wstring> adds;
  for (int i = 1; i <= 150; ++i) {
    adds.push_back(L"<CustomerAdd><Name>T" + std::to_wstring(thread) + L"-I" +
                   std::to_wstring(import) + L"-C" + std::to_wstring(i) + L"</Name></CustomerAdd>");
  }
  return adds;
}

// Every <CustomerAdd> element of |requests|, in order.
std::vector<std::wstring> AddsIn(const std::vector<std::wstring>& requests) {
  std::vector<std::wstring> adds;
  for (const auto& request : requests) {
    for (size_t at = request.find(L"<CustomerAdd>"); at != std::wstring::npos;
         at = request.find(L"<CustomerAdd>", at + 1)) {
      const size_t end = request.find(L"</CustomerAdd>", at);
      adds.push_back(request.substr(at, end + 14 - at));
    }
  }
  return adds;
}

TEST(ConcurrentImportsTest, EveryImportHasItsOwnSessionAndExactlyItsOwnElements) {
  constexpr int kThreads = 8;
  constexpr int kImportsPerThread = 3;
  zb::ComApartment apartment;
  ASSERT_HRESULT_SUCCEEDED(apartment.hr());
  zb_test::BridgeDll dll;
  ASSERT_TRUE(dll.loaded());
  // Only the product's window, for the library's presence check.
  zsim::SimulatorOptions windowOnly;
  windowOnly.registerClassObjects = false;
  windowOnly.registerProgId = false;
  auto window = zsim::Simulator::Start(windowOnly);

  ThreadSafeProduct product;
  ServiceFactory factory(product);
  StartLine startLine(kThreads);
  StartLine finishLine(kThreads);
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  const auto fail = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(failuresMutex);
    failures.push_back(what);
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads share the multithreaded apartment, whose first member
      // registers the class object for all of them.
      const bool multithreaded = t % 2 == 1;
      const ThreadApartment com(multithreaded, &factory, !multithreaded || t == 1);
      if (FAILED(com.result())) fail("thread " + std::to_string(t) + ": no COM");
      t_importingThread = GetCurrentThreadId();
      startLine.Arrive();
      for (int i = 0; i < kImportsPerThread; ++i) {
        std::wstring text = zb_test::AddRequestsDocument(AddsOf(t, i));
        wchar_t* responses = nullptr;
        wchar_t label[] = L"Importing";
        int result = 0;
        if (i % 2 == 0) {
          zb_test::TempFile file(zb_test::Utf8(text));
          result = dll.exportFileToDesktop(13, 0, 0, nullptr, nullptr, file.c_path(), label,
                                           &CheckProgressThread, &responses);
        } else {
          result = dll.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, &text[0], label, &responses);
        }
        if (result != 1000) {
          fail("thread " + std::to_string(t) + " import " + std::to_string(i) + ": " +
               std::to_string(result));
        }
        SysFreeString(responses);
      }
      // The multithreaded apartment's registration must outlast its users.
      finishLine.Arrive();
    });
  }
  for (auto& thread : threads) thread.join();
  window->Stop();
  EXPECT_EQ(failures, std::vector<std::string>());

  // One session per import, stopped, holding the account query and then
  // exactly one import's elements, in order.
  const auto sessions = product.sessions();
  EXPECT_EQ(sessions.size(), static_cast<size_t>(kThreads * kImportsPerThread));
  std::map<std::pair<int, int>, int> sessionsOfImport;
  for (const auto& [ticket, session] : sessions) {
    SCOPED_TRACE(zb_test::Utf8(ticket));
    EXPECT_FALSE(session.open);
    ASSERT_FALSE(session.requests.empty());
    EXPECT_EQ(session.requests[0], zb_test::Widen(zb_test::kExpectedAccountQuery));
    const std::vector<std::wstring> adds = AddsIn(session.requests);
    ASSERT_FALSE(adds.empty());
    int thread = -1;
    int import = -1;
    ASSERT_EQ(swscanf(adds[0].c_str(), L"<CustomerAdd><Name>T%d-I%d", &thread, &import), 2);
    EXPECT_EQ(adds, AddsOf(thread, import));
    ++sessionsOfImport[{thread, import}];
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kImportsPerThread; ++i) {
      EXPECT_EQ((sessionsOfImport[{t, i}]), 1) << "thread " << t << " import " << i;
    }
  }
  EXPECT_EQ(product.connections, 0);
  EXPECT_EQ(product.liveObjects, 0);
  EXPECT_EQ(g_callbacksElsewhere, 0);
  // Otherwise the imports ran one after the other, and this proved nothing.
  EXPECT_GE(product.most_open(), 2);
  std::printf("%d imports on %d threads, at most %d sessions open at once\n",
              kThreads * kImportsPerThread, kThreads, product.most_open());
}

}  // namespace
