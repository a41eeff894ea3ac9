// What a chunk costs across the process boundary: SubmitRequest through the
// type-library marshaller into ZentavoSim.exe, beside the same call into the
// in-process simulated product, per chunk and per MiB, for chunks of a few
// sizes; then whole imports through the DLL into both. The product runs in
// fast mode (it accepts every request without reading it), so the figures
// are the transport's, not the product's; imports into the separate product
// in full mode, without and with a company file, show what processing the
// requests and keeping the file add.
// Run under Wine, from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/cross_process_benchmark.exe [ELEMENTS]

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bstr.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "simulator.h"
#include "support/bridge_dll.h"

namespace {

using Clock = std::chrono::steady_clock;

std::wstring ProductPath() { return zb_test::BinPath(L"ZentavoSim.exe"); }

// Runs ZentavoSim.exe with |arguments|; waits for its end when |wait|.
zb::ScopedKernelHandle RunProduct(const std::wstring& arguments, bool wait) {
  // The path is quoted because its folder may contain spaces. The string must be a writable local,
  // since CreateProcessW may modify the command line buffer it is given.
  std::wstring commandLine = L"\"" + ProductPath() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::printf("cannot start ZentavoSim.exe\n");
    std::exit(1);
  }
  // Held only so that the thread handle is closed on return; the process handle goes to the
  // caller, who owns it.
  const zb::ScopedKernelHandle thread(info.hThread);
  zb::ScopedKernelHandle process(info.hProcess);
  // The wait ends after 60 seconds at the latest, so a returned handle does not prove that the
  // process has finished.
  if (wait) WaitForSingleObject(process.get(), 60000);
  return process;
}

// The separate product, running from construction to destruction.
class SeparateProduct {
 public:
  // The main window serves as the sign that the product is up: it is polled every 20 ms for at
  // most 1500 tries, about 30 seconds. The search goes by window class alone, so no other instance
  // may be open at the time.
  explicit SeparateProduct(const std::wstring& arguments) : process_(RunProduct(arguments, false)) {
    for (int i = 0; i < 1500 && !FindWindowA(kZentavoMainWindowClass, nullptr); ++i) Sleep(20);
    window_ = FindWindowA(kZentavoMainWindowClass, nullptr);
    if (!window_) {
      std::printf("ZentavoSim.exe opened no window\n");
      std::exit(1);
    }
  }
  // Posting WM_CLOSE lets the product shut down by itself; it is killed only if it is still
  // running after 20 seconds. The wait matters to the next SeparateProduct, whose search by class
  // could otherwise find this dying window.
  ~SeparateProduct() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.get(), 20000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.get(), 1);
    }
  }

 private:
  zb::ScopedKernelHandle process_;
  // Not null once construction has succeeded, since the constructor ends the program otherwise.
  HWND window_ = nullptr;
};

struct Figures {
  double microsecondsPerChunk;
  double millisecondsPerMiB;
};

// |count| submissions of a request of |characters| UTF-16 units.
Figures Submit(SdkRequestService* service, size_t characters, int count) {
  // The service allocates the ticket and the caller must free it, hence the raw pointer passed
  // straight on to an owner.
  BSTR raw = nullptr;
  service->StartSession(nullptr, 0, &raw);
  const zb::OwnedBstr ticket(raw);
  std::wstring text = L"<ZVXML><ZVXMLMsgsRq>";
  // The closing tags take 22 units, so cutting or filling to characters - 22 makes the total
  // exact: for 512, 20 units of opening tags and 470 of filler make 490, and the closing tags
  // bring it to 512. |characters| must be at least 42, or the opening tags would be cut, and below
  // 22 the subtraction would wrap.
  text.resize(characters - 22, L'x');
  text += L"</ZVXMLMsgsRq></ZVXML>";
  // Built before the clock starts and reused for each submission, so neither making the text nor
  // allocating the request is timed.
  const zb::OwnedBstr request(zb::MakeBstrNothrow(text));
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    BSTR response = nullptr;
    if (FAILED(service->SubmitRequest(ticket.get(), request.get(), &response))) {
      std::printf("a submission failed\n");
      std::exit(1);
    }
    // Each response belongs to the caller. Freeing it falls inside the timed loop and so is part
    // of the cost per chunk.
    SysFreeString(response);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  service->StopSession(ticket.get());
  // Counts the request's bytes only, not the responses': 2000 submissions of 512 units are
  // 2,048,000 bytes, about 1.95 MiB.
  const double mebibytes = count * characters * sizeof(wchar_t) / (1024.0 * 1024.0);
  return {seconds * 1e6 / count, seconds * 1000.0 / mebibytes};
}

// CLSCTX_ALL leaves the choice of server to COM, so the product that is to answer must be running
// before this is called.
zb::ComPtr<SdkRequestService> CreateService() {
  zb::ComPtr<SdkRequestService> service;
  if (FAILED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL, IID_SdkRequestService,
                              service.put_void()))) {
    std::printf("cannot create the request service\n");
    std::exit(1);
  }
  return service;
}

std::wstring RequestDocument(int elements) {
  std::wstring document =
      L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">\n";
  for (int i = 1; i <= elements; ++i) {
    document += L"  <CustomerAddRq requestID = \"" + std::to_wstring(i) +
                L"\"><CustomerAdd><Name>Kunde " + std::to_wstring(i) +
                L"</Name><CompanyName>Example Trading Ltd</CompanyName>"
                L"</CustomerAdd></CustomerAddRq>\n";
  }
  return document + L"</ZVXMLMsgsRq>\n</ZVXML>\n";
}

// Needs a running product. |document| is not const because the DLL takes a pointer to writable
// text; the same string is passed to import after import.
double ImportMilliseconds(const zb_test::BridgeDll& dll, std::wstring& document) {
  wchar_t label[] = L"";
  wchar_t* responses = nullptr;
  const auto start = Clock::now();
  const int result =
      dll.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, &document[0], label, &responses);
  // The clock is read before the responses are freed, so that their release does not count.
  const double milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  SysFreeString(responses);
  if (result != 1000) {
    std::printf("an import failed with %d\n", result);
    std::exit(1);
  }
  return milliseconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int elements = argc > 1 ? std::atoi(argv[1]) : 20000;
  const zb::ComApartment com;
  const zb_test::BridgeDll dll;
  if (FAILED(com.hr()) || !dll.loaded()) {
    std::printf("cannot initialise COM or load the DLL\n");
    return 1;
  }
  // Registration has to come before the separate product is first used, so this call waits for the
  // process to end.
  RunProduct(L"/RegServer", true);

  // |characters| counts UTF-16 units of two bytes, so 512 units make 1 KiB. The counts fall as the
  // chunks grow, which keeps the large sizes from taking too long.
  struct Size {
    const char* name;
    size_t characters;
    int count;
  } sizes[] = {{"1 KiB", 512, 2000},
               {"16 KiB", 8 * 1024, 1000},
               {"100 KiB", 50 * 1024, 400},
               {"1 MiB", 512 * 1024, 50}};

  std::printf("SubmitRequest, fast product (no parsing), one chunk of each size:\n");
  std::printf("  %-8s %16s %16s %14s %14s\n", "chunk", "in-process", "separate", "in-process",
              "separate");
  std::printf("  %-8s %16s %16s %14s %14s\n", "", "us/chunk", "us/chunk", "ms/MiB", "ms/MiB");
  // One pair per size, in the order of |sizes|: first is in-process, second is separate. The first
  // block adds the pairs with an empty second half, and the next block fills that in by index.
  std::vector<std::pair<Figures, Figures>> figures;
  {
    zsim::SimulatorOptions options;
    options.faults.fastMode = true;
    options.registerProgId = false;
    const std::unique_ptr<zsim::Simulator> product = zsim::Simulator::Start(std::move(options));
    // Declared after the product, so that the service is released before the product is destroyed;
    // the block's end then clears the way for the separate product.
    const zb::ComPtr<SdkRequestService> service = CreateService();
    for (const Size& size : sizes) {
      figures.push_back({Submit(service.get(), size.characters, size.count), {}});
    }
  }
  {
    const SeparateProduct product(L"--fast");
    const zb::ComPtr<SdkRequestService> service = CreateService();
    for (size_t i = 0; i < std::size(sizes); ++i) {
      figures[i].second = Submit(service.get(), sizes[i].characters, sizes[i].count);
    }
  }
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::printf("  %-8s %16.1f %16.1f %14.2f %14.2f\n", sizes[i].name,
                figures[i].first.microsecondsPerChunk, figures[i].second.microsecondsPerChunk,
                figures[i].first.millisecondsPerMiB, figures[i].second.millisecondsPerMiB);
  }

  std::wstring document = RequestDocument(elements);
  // Integer division rounds up to whole hundreds before one more is added: 20000 elements give 200
  // + 1 = 201, and 250 give 3 + 1 = 4.
  const double chunks = (elements + 99) / 100 + 1;
  double inProcess = 0;
  {
    zsim::SimulatorOptions options;
    options.faults.fastMode = true;
    options.registerProgId = false;
    const std::unique_ptr<zsim::Simulator> product = zsim::Simulator::Start(std::move(options));
    inProcess = ImportMilliseconds(dll, document);
  }
  double separate = 0;
  {
    const SeparateProduct product(L"--fast");
    separate = ImportMilliseconds(dll, document);
  }
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring company = std::wstring(folder) + L"cross-process-benchmark.zvw";
  // Removes a file left by an interrupted run, so that the import does not start from old company
  // data.
  DeleteFileW(company.c_str());
  double withoutFile = 0;
  {
    const SeparateProduct product(L"");
    withoutFile = ImportMilliseconds(dll, document);
  }
  double full = 0;
  {
    // Quoted for the same reason as the program's path: the temporary folder's name may contain
    // spaces.
    const SeparateProduct product(L"--company \"" + company + L"\"");
    full = ImportMilliseconds(dll, document);
  }
  // Comes after the block above, whose end has closed the product that was using the file.
  DeleteFileW(company.c_str());
  // Undoes the registration made at the start, once the last separate product has gone.
  RunProduct(L"/UnregServer", true);

  const double mebibytes = document.size() * sizeof(wchar_t) / (1024.0 * 1024.0);
  std::printf("\nExportXMLToDesktop of %d add requests (%.0f chunks, %.1f MiB as text):\n",
              elements, chunks, mebibytes);
  std::printf("  in-process, fast product:           %8.1f ms  %8.1f us/chunk\n", inProcess,
              inProcess * 1000 / chunks);
  std::printf("  separate process, fast product:     %8.1f ms  %8.1f us/chunk\n", separate,
              separate * 1000 / chunks);
  std::printf("  separate process, full product:     %8.1f ms  %8.1f us/chunk (parsing)\n",
              withoutFile, withoutFile * 1000 / chunks);
  std::printf(
      "  the same with a company file:       %8.1f ms  %8.1f us/chunk"
      " (each chunk's additions appended)\n",
      full, full * 1000 / chunks);
  return 0;
}
