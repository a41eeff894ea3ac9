// zvimport's check of a whole request document, in the 32-bit build under
// Wine: the chunk cut and the screening alone, and with Windows' XML reader
// over every request element and the header, in MiB/s of the document.
// Run from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/request_check_benchmark.exe [MIB]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "request_check.h"
#include "xml_lite_pass.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRuns = 3;

// Add requests of a few kinds and sizes, with nested elements and UTF-8.
std::string Document(size_t targetBytes) {
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = "
      "\"stopOnError\">";
  char element[512];
  for (unsigned i = 1; document.size() < targetBytes; ++i) {
    const int length =
        i % 3 == 0
            ? std::snprintf(element, sizeof element,
                            "\n<InvoiceAddRq requestID = \"%u\"><InvoiceAdd><CustomerRef><FullName>"
                            "Kunde %u M\xC3\xBCller</FullName></CustomerRef><TxnDate>2026-01-31"
                            "</TxnDate><InvoiceLineAdd><ItemRef><FullName>Beratung</FullName>"
                            "</ItemRef><Quantity>3</Quantity><Rate>120.00</Rate></InvoiceLineAdd>"
                            "</InvoiceAdd></InvoiceAddRq>",
                            i, i)
            : std::snprintf(element, sizeof element,
                            "\n<CustomerAddRq requestID = \"%u\"><CustomerAdd><Name>Kunde %u "
                            "M\xC3\xBCller</Name><CompanyName>Example &amp; Trading Ltd"
                            "</CompanyName><BillAddress><Addr1>Hauptstra\xC3\x9F"
                            "e 1</Addr1><City>M\xC3\xBCnchen</City></BillAddress></CustomerAdd>"
                            "</CustomerAddRq>",
                            i, i);
    document.append(element, static_cast<size_t>(length));
  }
  return document + "\n</ZVXMLMsgsRq>\n</ZVXML>\n";
}

template <typename Body>
double BestSeconds(Body body) {
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 48;
  const std::string document = Document(mib * 1024 * 1024);
  const auto size = static_cast<int64_t>(document.size());
  zvimport::XmlLitePass xml;
  if (!xml.ok()) {
    std::fprintf(stderr, "request_check_benchmark: no XML reader\n");
    return 1;
  }
  int64_t elements = 0;
  const double cut = BestSeconds(
      [&] { elements = zvimport::CheckRequestDocument(document.data(), size).elementCount; });
  const double read = BestSeconds([&] {
    if (zvimport::CheckRequestDocument(document.data(), size, &xml).failure) std::abort();
  });
  std::printf("%.1f MiB, %lld request elements, best of %d\n", size / kMiB,
              static_cast<long long>(elements), kRuns);
  std::printf("  chunk cut and screening: %7.3f s  %7.1f MiB/s\n", cut, size / kMiB / cut);
  std::printf("  with the XML reader:     %7.3f s  %7.1f MiB/s\n", read, size / kMiB / read);
  return 0;
}
