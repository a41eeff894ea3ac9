// What the import report costs an import that is refused nothing: one scan
// of each response by the status reader, which a document that asks to stop
// on errors always had and one that continues now has too. Prints the scan's
// time per response of a full chunk beside the time of a whole import of the
// same requests through the DLL into the simulated product (parsing every
// request, as the product does), both ways of onError.
// Run under Wine, from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/response_scan_benchmark.exe [ELEMENTS]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "median_import_time.h"
#include "platform/com_apartment.h"
#include "product/request_status.h"
#include "simulator.h"
#include "support/bridge_dll.h"

namespace {

// A response to a full chunk, as the simulated product answers adds.
std::wstring ChunkResponse() {
  std::wstring response = L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRs>\n";
  for (int i = 1; i <= 100; ++i) {
    response += L"<CustomerAddRs requestID=\"" + std::to_wstring(i) +
                L"\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">"
                L"</CustomerAddRs>\n";
  }
  return response + L"</ZVXMLMsgsRs>\n</ZVXML>\n";
}

std::wstring RequestDocument(int elements, const wchar_t* onError) {
  std::wstring document = L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"" +
                          std::wstring(onError) + L"\">\n";
  for (int i = 1; i <= elements; ++i) {
    document += L"  <CustomerAddRq requestID = \"" + std::to_wstring(i) +
                L"\"><CustomerAdd><Name>Kunde " + std::to_wstring(i) +
                L"</Name></CustomerAdd></CustomerAddRq>\n";
  }
  return document + L"</ZVXMLMsgsRq>\n</ZVXML>\n";
}

double MedianImportMilliseconds(const zb_test::BridgeDll& dll, std::wstring document) {
  wchar_t label[] = L"benchmark";
  return zb_bench::MedianImportMilliseconds(3, false, [&] {
    return dll.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, &document[0], label, nullptr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int elements = argc > 1 ? std::atoi(argv[1]) : 5000;
  const std::wstring response = ChunkResponse();
  constexpr int kScans = 20000;
  int found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kScans; ++i) found += zb::FindErrorStatus(response) ? 1 : 0;
  const auto end = std::chrono::steady_clock::now();
  const double scanMicros = std::chrono::duration<double, std::micro>(end - start).count() / kScans;
  std::printf(
      "status scan of a response to 100 adds (%zu characters): %.1f us, %.0f MiB/s%s\n",
      response.size(), scanMicros,
      static_cast<double>(response.size() * sizeof(wchar_t)) / scanMicros / (1024.0 * 1024.0) * 1e6,
      found ? " (found an error?)" : "");

  zb::ComApartment com;
  zb_test::BridgeDll dll;
  if (FAILED(com.hr()) || !dll.loaded()) {
    std::printf("cannot initialise COM or load the DLL\n");
    return 1;
  }
  const double stopping = MedianImportMilliseconds(dll, RequestDocument(elements, L"stopOnError"));
  const double continuing =
      MedianImportMilliseconds(dll, RequestDocument(elements, L"continueOnError"));
  const double chunks = (elements + 99) / 100;
  std::printf("%d adds into the simulated product, median of 3 runs:\n", elements);
  std::printf("  stopOnError:     %8.1f ms, %.2f ms a chunk\n", stopping, stopping / chunks);
  std::printf("  continueOnError: %8.1f ms, %.2f ms a chunk\n", continuing, continuing / chunks);
  std::printf("  the scan is %.3f%% of a chunk's import\n",
              100.0 * scanMicros / 1000.0 / (continuing / chunks));
  return 0;
}
