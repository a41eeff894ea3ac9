// zvimport's check of a whole request document, in the 32-bit build under
// Wine: the chunk cut with and without the screening, the whole check
// (every piece read by XML's rules) of the document in memory, also in
// Windows-1252 through the system's conversion, and of its file as zvimport
// makes it, the file's reading and summing alone, and the element check
// alone over every request element (cut at its landmarks, then fed whole or
// window by window as a file is read), in MiB/s of the document; beside
// them, in the same run, an import of the same document from a file through
// the DLL into the in-process simulated product in its fast mode, which is
// the pace a check before an import should keep. The file's check and the
// import are timed in turns, round by round, and compared round by round.
// Run from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/request_check_benchmark.exe [MIB]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checksummed_source.h"
#include "code_page_converter.h"
#include "platform/com_apartment.h"
#include "request_check.h"
#include "segmentation/xml_file_chunker_input.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "xml_piece_verifier.h"
#include "xml_wellformedness.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRuns = 3;
constexpr int kRounds = 9;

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

// The same document in Windows-1252, which the check reads through the
// system's conversion wherever an element holds a byte above ASCII.
std::string Windows1252Of(const std::string& utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  const size_t declared = utf8.find("UTF-8");
  for (size_t at = 0; at < utf8.size(); ++at) {
    if (at == declared) {
      ansi += "windows-1252";
      at += 4;
    } else if (utf8[at] == '\xC3' && at + 1 < utf8.size()) {
      // Only letters of Latin-1 stand in it: U+00C0 to U+00FF.
      ansi += static_cast<char>(static_cast<unsigned char>(utf8[++at]) + 0x40);
    } else {
      ansi += utf8[at];
    }
  }
  return ansi;
}

template <typename Body>
double Seconds(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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

// The header, and each request element from its "<" through its end tag,
// found as an import finds them.
struct Pieces {
  std::string_view header;
  std::vector<std::string_view> elements;
};

Pieces Cut(const std::string& document) {
  Pieces pieces;
  const size_t headerEnd = document.find('>', document.find("<ZVXMLMsgsRq")) + 1;
  pieces.header = std::string_view(document).substr(0, headerEnd);
  std::string closing;
  for (size_t at = document.find('<', headerEnd); document[at + 1] != '/';
       at = document.find('<', at)) {
    const size_t nameEnd = document.find_first_of(" \t\r\n>", at);
    closing.assign("</").append(document, at + 1, nameEnd - at - 1).append(">");
    const size_t end = document.find(closing, nameEnd) + closing.size();
    pieces.elements.push_back(std::string_view(document).substr(at, end - at));
    at = end;
  }
  return pieces;
}

// Every element through one checker; |window| > 0 feeds each in pieces of
// that many bytes.
bool CheckElements(const Pieces& pieces, size_t window) {
  zvimport::XmlElementChecker checker(pieces.header);
  for (const std::string_view element : pieces.elements) {
    checker.Begin();
    if (window == 0) {
      checker.Feed(element);
    } else {
      for (size_t at = 0; at < element.size(); at += window) {
        if (!checker.Feed(element.substr(at, window))) break;
      }
    }
    if (checker.Finish()) return false;
  }
  return true;
}

// Reads nothing as XML: what the chunk cut and the screen cost alone, or,
// when it claims to refuse what the screen refuses, the chunk cut alone
// with the check's own bookkeeping.
class NoVerification : public zvimport::PieceVerifier {
 public:
  explicit NoVerification(bool screened = false) : screened_(screened) {}
  std::optional<zvimport::PieceDamage> Start(const zvimport::PieceContext&) override {
    return std::nullopt;
  }
  std::optional<zvimport::PieceDamage> Verify(std::string_view) override { return std::nullopt; }
  std::optional<zvimport::PieceDamage> VerifyEnd(std::string_view) override { return std::nullopt; }
  bool ReadsXml() const override { return false; }
  bool RefusesScreenedBytes() const override { return screened_; }

 private:
  bool screened_;
};

void STDMETHODCALLTYPE IgnoreProgress(int, unsigned long) {}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 48;
  const std::string document = Document(mib * 1024 * 1024);
  const auto size = static_cast<int64_t>(document.size());
  int64_t elements = 0;
  const double cut = BestSeconds([&] {
    NoVerification none;
    elements = zvimport::CheckRequestDocument(document.data(), size, none).elementCount;
  });
  const double cutAlone = BestSeconds([&] {
    NoVerification none(true);
    if (zvimport::CheckRequestDocument(document.data(), size, none).failure) std::abort();
  });
  // As zvimport checks: the system's conversion of code pages at hand.
  const auto check = [](const std::string& text) {
    zvimport::SystemCodePageConverter converter;
    zvimport::XmlPieceVerifier verifier(&converter);
    const auto length = static_cast<int64_t>(text.size());
    if (zvimport::CheckRequestDocument(text.data(), length, verifier).failure) std::abort();
  };
  const double read = BestSeconds([&] { check(document); });
  const std::string ansi = Windows1252Of(document);
  const double readAnsi = BestSeconds([&] { check(ansi); });
  bool sound = true;
  const double cutOnly = BestSeconds([&] { sound = !Cut(document).elements.empty() && sound; });
  const Pieces cutBefore = Cut(document);
  const double checkOnly = BestSeconds([&] { sound = CheckElements(cutBefore, 0) && sound; });
  const double whole = BestSeconds([&] { sound = CheckElements(Cut(document), 0) && sound; });
  const double windowed = BestSeconds([&] { sound = CheckElements(Cut(document), 4096) && sound; });
  if (!sound) {
    std::fprintf(stderr, "request_check_benchmark: the element check refused the document\n");
    return 1;
  }

  // The import of the same document, from a file, into the fast product.
  zb::ComApartment com;
  zb_test::BridgeDll dll;
  if (FAILED(com.hr()) || !dll.loaded()) {
    std::fprintf(stderr, "request_check_benchmark: cannot initialise COM or load the DLL\n");
    return 1;
  }
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"request-check-benchmark.xml";
  FILE* file = _wfopen(path.c_str(), L"wb");
  const bool written = file && fwrite(document.data(), 1, document.size(), file) == document.size();
  if (file) fclose(file);
  if (!written) {
    std::fprintf(stderr, "request_check_benchmark: cannot write the request file\n");
    return 1;
  }
  // What reading the file costs alone, and summing it as it is read.
  const auto readThrough = [](zb::XmlWindowedChunkerInput& source) {
    size_t bytes = 0;
    for (std::string_view span = source.ReadSpan(); !span.empty(); span = source.ReadSpan()) {
      bytes += span.size();
    }
    return bytes;
  };
  const double fileRead = BestSeconds([&] {
    zb::XmlFileChunkerInput bytes(path.c_str());
    if (readThrough(bytes) != document.size()) std::abort();
  });
  const double fileSummed = BestSeconds([&] {
    zb::XmlFileChunkerInput bytes(path.c_str());
    zvimport::ChecksummedSource source(bytes);
    if (readThrough(source) != document.size() || !source.Checksum()) std::abort();
  });
  // As zvimport checks a file: through a window, summed as it is read.
  const auto checkFile = [&] {
    zb::XmlFileChunkerInput bytes(path.c_str());
    zvimport::ChecksummedSource source(bytes);
    zvimport::SystemCodePageConverter converter;
    zvimport::XmlPieceVerifier verifier(&converter);
    if (zvimport::CheckRequestDocument(source, verifier).failure || !source.Checksum()) {
      std::abort();
    }
  };

  wchar_t label[] = L"benchmark";
  int result = 1000;
  const auto importFile = [&] {
    zsim::SimulatorOptions options;
    options.faults.fastMode = true;
    auto product = zsim::Simulator::Start(std::move(options));
    wchar_t* responses = nullptr;
    const int code = dll.exportFileToDesktop(13, 0, 0, nullptr, nullptr, &path[0], label,
                                             IgnoreProgress, &responses);
    SysFreeString(responses);
    product->Stop();
    if (code != 1000) result = code;
  };
  // The check and the import take turns, so that whatever else the computer
  // does in the meantime slows both alike; each round's ratio is steadier
  // than either figure.
  std::vector<double> checkTimes;
  std::vector<double> importTimes;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    checkTimes.push_back(Seconds(checkFile));
    importTimes.push_back(Seconds(importFile));
    ratios.push_back(importTimes.back() / checkTimes.back());
  }
  const double fromFile = Median(checkTimes);
  const double import = Median(importTimes);
  DeleteFileW(path.c_str());
  if (result != 1000) {
    std::fprintf(stderr, "request_check_benchmark: the import ended in %d\n", result);
    return 1;
  }

  const auto row = [&](const char* name, double seconds) {
    std::printf("  %-50s %7.3f s  %7.1f MiB/s\n", name, seconds, size / kMiB / seconds);
  };
  std::printf("%.1f MiB, %lld request elements, best of %d\n", size / kMiB,
              static_cast<long long>(elements), kRuns);
  row("chunk cut and screening:", cut);
  row("chunk cut and the check's bookkeeping:", cutAlone);
  row("the whole check of the text in memory:", read);
  std::printf("  %-50s %7.3f s  %7.1f MiB/s\n", "the same in Windows-1252:", readAnsi,
              static_cast<double>(ansi.size()) / kMiB / readAnsi);
  row("the whole check of the file, as zvimport makes it:", fromFile);
  row("the file read through the window alone:", fileRead);
  row("the same, summed as it is read:", fileSummed);
  row("elements cut alone:", cutOnly);
  row("elements checked by XML's rules, cut before:", checkOnly);
  row("elements cut and checked by XML's rules:", whole);
  row("the same, fed in windows of 4 KiB:", windowed);
  row("import from a file into the fast product:", import);
  std::printf(
      "check of the file and import in turns, median of %d rounds each; the check's\n"
      "speed against the import's in the same round: median %.2f (%.2f to %.2f)\n",
      kRounds, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
