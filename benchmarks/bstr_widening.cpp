// The requests' side of the file pipeline alone, in the 32-bit build under
// Wine: chunks of 100 add requests, cut beforehand, made into BSTRs and freed
// again, once through the system's conversion of each whole chunk (measure,
// allocate, convert), once through BstrWidener into a new BSTR each, and
// once through BstrWidener into one BSTR reused for every chunk, as the
// submission loop does, for an ANSI and a UTF-8 document; in MiB/s of narrow
// text and against a plain memcpy of the same bytes in the same run.
// Run from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/bstr_widening_benchmark.exe [MIB]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/bstr_widener.h"
#include "text/narrow_to_bstr.h"
#include "text/narrow_widening.h"
#include "text/owned_bstr.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRuns = 5;

std::vector<std::string> Chunks(size_t targetBytes, const char* umlaut) {
  static const char kHeader[] =
      "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">";
  static const char kTrailer[] = "</ZVXMLMsgsRq></ZVXML>";
  std::vector<std::string> chunks;
  size_t total = 0;
  char element[256];
  for (unsigned i = 1; total < targetBytes;) {
    std::string chunk = kHeader;
    for (int n = 0; n < 100; ++n, ++i) {
      const int length = std::snprintf(
          element, sizeof element,
          "\n  <CustomerAddRq requestID = \"%u\"><CustomerAdd><Name>Kunde %u M%sller</Name>"
          "<CompanyName>Example Trading Ltd</CompanyName></CustomerAdd></CustomerAddRq>",
          i, i, umlaut);
      chunk.append(element, static_cast<size_t>(length));
    }
    chunk += kTrailer;
    total += chunk.size();
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

size_t TotalBytes(const std::vector<std::string>& chunks) {
  size_t total = 0;
  for (const std::string& chunk : chunks) total += chunk.size();
  return total;
}

template <typename Body>
double MedianRate(double mib, Body body) {
  std::vector<double> rates;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rates.push_back(mib / seconds);
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

// Frees each BSTR at once, as the submission loop does after each chunk; the
// units read keep the work from being optimised away.
template <typename Convert>
size_t ConvertAll(const std::vector<std::string>& chunks, Convert convert) {
  size_t units = 0;
  for (const std::string& chunk : chunks) {
    BSTR request = convert(chunk);
    if (!request) std::abort();
    units += SysStringLen(request) + request[SysStringLen(request) / 2];
    SysFreeString(request);
  }
  return units;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  struct Document {
    const char* name;
    UINT codePage;
    const char* umlaut;
  };
  const Document documents[] = {{"ANSI (1252)", 1252, "\xFC"}, {"UTF-8", CP_UTF8, "\xC3\xBC"}};
  std::printf("chunks of 100 add requests to BSTRs, median of %d runs, %s loops\n", kRuns,
              zb::Sse2WideningLoops() ? "SSE2" : "word");
  std::printf("%-12s %9s %12s %9s %12s %9s %9s %12s %9s\n", "", "memcpy", "system", "copy/x",
              "widener", "copy/x", "speed-up", "reused", "copy/x");
  size_t sink = 0;
  for (const Document& document : documents) {
    const std::vector<std::string> chunks = Chunks(mib << 20, document.umlaut);
    const double size = TotalBytes(chunks) / kMiB;
    std::vector<char> copy(TotalBytes(chunks));
    const double copyRate = MedianRate(size, [&] {
      char* out = copy.data();
      for (const std::string& chunk : chunks) {
        std::memcpy(out, chunk.data(), chunk.size());
        out += chunk.size();
      }
    });
    const double systemRate = MedianRate(size, [&] {
      sink += ConvertAll(chunks, [&](const std::string& chunk) {
        return zb::NarrowToBstrInCodePage(chunk.c_str(), document.codePage);
      });
    });
    const zb::BstrWidener widener(document.codePage);
    const double widenerRate = MedianRate(size, [&] {
      sink += ConvertAll(chunks, [&](const std::string& chunk) { return widener.Widen({chunk}); });
    });
    const double reusedRate = MedianRate(size, [&] {
      zb::OwnedBstr request;
      for (const std::string& chunk : chunks) {
        widener.WidenInto(request, {chunk});
        sink += SysStringLen(request.get()) + request.get()[SysStringLen(request.get()) / 2];
      }
    });
    std::printf("%-12s %9.0f %6.0f MiB/s %8.1fx %6.0f MiB/s %8.1fx %8.1fx %6.0f MiB/s %8.1fx\n",
                document.name, copyRate, systemRate, copyRate / systemRate, widenerRate,
                copyRate / widenerRate, widenerRate / systemRate, reusedRate,
                copyRate / reusedRate);
  }
  return sink == 0 ? 1 : 0;
}
