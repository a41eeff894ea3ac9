// The library's own cost of an import, end to end through the DLL as a host
// calls it, against the simulated product in its fast mode (which accepts
// every request without parsing it). Prints the median of a few runs.
// Run under Wine, from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/import_overhead_benchmark.exe [ELEMENTS]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "median_import_time.h"
#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/bridge_dll.h"

namespace {

// The ü in each name becomes two bytes in UTF-8, so the file holds text that is not pure ASCII and
// a conversion has real work to do.
std::wstring RequestDocument(int elements) {
  std::wstring document =
      L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">\n";
  for (int i = 1; i <= elements; ++i) {
    document += L"  <CustomerAddRq requestID = \"" + std::to_wstring(i) +
                L"\"><CustomerAdd><Name>Kunde " + std::to_wstring(i) +
                L" Müller</Name><CompanyName>Example Trading Ltd</CompanyName>"
                L"</CustomerAdd></CustomerAddRq>\n";
  }
  return document + L"</ZVXMLMsgsRq>\n</ZVXML>\n";
}

bool WriteUtf8File(const std::wstring& path, const std::wstring& text) {
  // The first call only measures and the second converts into a buffer of that size. The length is
  // passed explicitly, so no terminating null is counted or written.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  // The byte order mark marks the file as UTF-8. It goes in after the conversion because the
  // measured size has no room for it.
  bytes.insert(0, "\xEF\xBB\xBF");
  // Binary mode keeps each line feed as the one byte it is; text mode would write two.
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and a failure to
  // flush the last bytes counts as a failed write.
  return fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const int elements = argc > 1 ? std::atoi(argv[1]) : 20000;
  constexpr int kRuns = 5;
  zb::ComApartment com;
  zb_test::BridgeDll dll;
  if (FAILED(com.hr()) || !dll.loaded()) {
    std::printf("cannot initialise COM or load the DLL\n");
    return 1;
  }
  // This string and the path are not const because the DLL takes pointers to writable text.
  std::wstring document = RequestDocument(elements);
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"import-overhead.xml";
  if (!WriteUtf8File(path, document)) {
    std::printf("cannot write the request file\n");
    return 1;
  }
  wchar_t label[] = L"benchmark";

  // The helper's clock surrounds the whole lambda, so freeing the responses is timed too, here and
  // in the text import below.
  const double fromFile = zb_bench::MedianImportMilliseconds(kRuns, true, [&] {
    wchar_t* responses = nullptr;
    const int result =
        dll.exportFileToDesktop(13, 0, 0, nullptr, nullptr, &path[0], label, nullptr, &responses);
    SysFreeString(responses);
    return result;
  });
  const double fromText = zb_bench::MedianImportMilliseconds(kRuns, true, [&] {
    wchar_t* responses = nullptr;
    const int result =
        dll.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, &document[0], label, &responses);
    SysFreeString(responses);
    return result;
  });
  // Only now, since each of the file runs opens the file anew.
  DeleteFileW(path.c_str());

  std::printf("%d add requests, median of %d runs, fast simulated product:\n", elements, kRuns);
  // Milliseconds become seconds first: 20000 elements in 500 ms are 20000 / 0.5 = 40000
  // elements/s.
  std::printf("  from a file: %8.1f ms  %9.0f elements/s\n", fromFile,
              elements / (fromFile / 1000.0));
  std::printf("  from text:   %8.1f ms  %9.0f elements/s\n", fromText,
              elements / (fromText / 1000.0));
  return 0;
}
