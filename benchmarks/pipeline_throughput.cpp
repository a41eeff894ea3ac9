// Throughput and memory of whole imports at full size, through the DLL as a
// plain 32-bit host calls it, against the simulated product in its fast mode
// (which answers every request at once, without parsing it):
//   - the file pipeline: a generated request file through the file source,
//     the chunker and the requests' BSTRs, once as an ANSI file and once as
//     a UTF-8 file, in MiB/s of the file and as a ratio to a plain memcpy of
//     the same bytes in the same run;
//   - the text import: the same document handed over as wide text, in MiB/s
//     of the host's UTF-16 text, against the same copy;
//   - for both, the peak virtual size and the peak private bytes while the
//     import runs, above what the process held just before it.
// Run under Wine, from the source folder:
//   scripts/wine-prefix run build/windows/wineprefix
//       build/windows/bin/pipeline_throughput_benchmark.exe [FILE_MIB [TEXT_MI_CHARS...]]
// Defaults: a 256 MiB file, texts of 16, 64 and 256 Mi characters.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/bridge_dll.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRuns = 3;

// The same add request again and again, numbered, with one letter outside
// ASCII in each, as a customer list would have: "\xFC" is the letter in the
// ANSI file (code page 1252), its two UTF-8 bytes in the UTF-8 file. Each
// element is some 160 bytes; |memoBytes| of note text make it longer, since
// how a chunk's size falls against the allocator changes what it costs.
std::string NarrowDocument(size_t targetBytes, const char* umlaut, size_t memoBytes) {
  static const char kHeader[] =
      "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">\n";
  static const char kTrailer[] = "</ZVXMLMsgsRq>\n</ZVXML>\n";
  std::string document;
  document.reserve(targetBytes + 256);
  document += kHeader;
  const std::string memo =
      memoBytes == 0 ? std::string() : "<Notes>" + std::string(memoBytes, 'n') + "</Notes>";
  std::vector<char> element(memo.size() + 256);
  for (unsigned i = 1; document.size() < targetBytes; ++i) {
    const int length = std::snprintf(
        element.data(), element.size(),
        "  <CustomerAddRq requestID = \"%u\"><CustomerAdd><Name>Kunde %u M%sller</Name>"
        "<CompanyName>Example Trading Ltd</CompanyName>%s</CustomerAdd></CustomerAddRq>\n",
        i, i, umlaut, memo.c_str());
    document.append(element.data(), static_cast<size_t>(length));
  }
  document += kTrailer;
  return document;
}

// The UTF-8 document's text as a host holds it.
std::wstring WideDocument(size_t targetCharacters) {
  static const wchar_t kHeader[] =
      L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">\n";
  static const wchar_t kTrailer[] = L"</ZVXMLMsgsRq>\n</ZVXML>\n";
  std::wstring document;
  document.reserve(targetCharacters + 256);
  document += kHeader;
  wchar_t element[256];
  for (unsigned i = 1; document.size() < targetCharacters; ++i) {
    const int length = std::swprintf(
        element, sizeof element / sizeof element[0],
        L"  <CustomerAddRq requestID = \"%u\"><CustomerAdd><Name>Kunde %u M\u00FCller</Name>"
        L"<CompanyName>Example Trading Ltd</CompanyName></CustomerAdd></CustomerAddRq>\n",
        i, i);
    document.append(element, static_cast<size_t>(length));
  }
  document += kTrailer;
  return document;
}

bool WriteFileBytes(const std::wstring& path, const std::string& prefix, const std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool written = fwrite(prefix.data(), 1, prefix.size(), file) == prefix.size() &&
                       fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// MiB/s of a plain memcpy of |bytes| into a buffer whose pages are already
// in place, median of a few copies.
double CopyRate(const std::string& bytes) {
  std::vector<char> destination(bytes.size());
  std::vector<double> rates;
  for (int run = 0; run < 9; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(destination.data(), bytes.data(), bytes.size());
    rates.push_back(bytes.size() / kMiB / Seconds(start));
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

struct AddressSpace {
  size_t virtualBytes = 0;  // reserved or committed, any kind
  size_t privateBytes = 0;  // committed and private
};

AddressSpace MeasureAddressSpace() {
  AddressSpace space;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State != MEM_FREE) space.virtualBytes += region.RegionSize;
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      space.privateBytes += region.RegionSize;
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return space;
}

// Walks the address space every millisecond on a thread of its own while it
// lives and keeps the largest figures, so that a peak inside the import is
// seen without the import's help.
class PeakSampler {
 public:
  PeakSampler() : baseline_(MeasureAddressSpace()), peak_(baseline_) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        Record(MeasureAddressSpace());
        Sleep(1);
      }
    });
  }
  PeakSampler(const PeakSampler&) = delete;
  PeakSampler& operator=(const PeakSampler&) = delete;
  ~PeakSampler() { Finish(); }

  void Finish() {
    if (thread_.joinable()) {
      stop_.store(true);
      thread_.join();
      Record(MeasureAddressSpace());
    }
  }
  double ExtraVirtualMiB() const { return (peak_.virtualBytes - baseline_.virtualBytes) / kMiB; }
  double ExtraPrivateMiB() const { return (peak_.privateBytes - baseline_.privateBytes) / kMiB; }
  double PeakVirtualMiB() const { return peak_.virtualBytes / kMiB; }
  double PeakPrivateMiB() const { return peak_.privateBytes / kMiB; }

 private:
  void Record(const AddressSpace& now) {
    peak_.virtualBytes = std::max(peak_.virtualBytes, now.virtualBytes);
    peak_.privateBytes = std::max(peak_.privateBytes, now.privateBytes);
  }

  AddressSpace baseline_;
  AddressSpace peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct ImportFigures {
  double seconds = 0;  // median
  double extraVirtualMiB = 0;
  double extraPrivateMiB = 0;
  double peakVirtualMiB = 0;
  double peakPrivateMiB = 0;
  int failure = 0;  // the first result other than 1000
};

void STDMETHODCALLTYPE IgnoreProgress(int, unsigned long) {}

template <typename Import>
ImportFigures Measure(int runs, Import import) {
  ImportFigures figures;
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    zsim::SimulatorOptions options;
    options.faults.fastMode = true;
    auto product = zsim::Simulator::Start(std::move(options));
    PeakSampler sampler;
    const auto start = std::chrono::steady_clock::now();
    const int result = import();
    times.push_back(Seconds(start));
    sampler.Finish();
    product->Stop();
    if (result != 1000) {
      figures.failure = result;
      return figures;
    }
    figures.extraVirtualMiB = std::max(figures.extraVirtualMiB, sampler.ExtraVirtualMiB());
    figures.extraPrivateMiB = std::max(figures.extraPrivateMiB, sampler.ExtraPrivateMiB());
    figures.peakVirtualMiB = std::max(figures.peakVirtualMiB, sampler.PeakVirtualMiB());
    figures.peakPrivateMiB = std::max(figures.peakPrivateMiB, sampler.PeakPrivateMiB());
  }
  std::sort(times.begin(), times.end());
  figures.seconds = times[times.size() / 2];
  return figures;
}

void PrintRow(const char* name, double mib, double copyRate, const ImportFigures& figures) {
  if (figures.failure) {
    std::printf("%-30s %8.0f MiB  failed with %d\n", name, mib, figures.failure);
    return;
  }
  const double rate = mib / figures.seconds;
  std::printf("%-30s %8.0f MiB %9.0f MiB/s %7.1fx %9.1f %9.1f %9.0f %9.0f\n", name, mib, rate,
              copyRate / rate, figures.extraVirtualMiB, figures.extraPrivateMiB,
              figures.peakVirtualMiB, figures.peakPrivateMiB);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t fileMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  std::vector<size_t> textMiChars;
  for (int i = 2; i < argc; ++i) textMiChars.push_back(std::strtoul(argv[i], nullptr, 10));
  if (textMiChars.empty()) textMiChars = {16, 64, 256};

  zb::ComApartment com;
  zb_test::BridgeDll dll;
  if (FAILED(com.hr()) || !dll.loaded()) {
    std::printf("cannot initialise COM or load the DLL\n");
    return 1;
  }
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring ansiPath = std::wstring(folder) + L"pipeline-ansi.xml";
  const std::wstring utf8Path = std::wstring(folder) + L"pipeline-utf8.xml";

  wchar_t label[] = L"benchmark";
  const auto fileImport = [&](const std::wstring& path) {
    std::wstring argument = path;
    return Measure(kRuns, [&] {
      wchar_t* responses = nullptr;
      const int result = dll.exportFileToDesktop(13, 0, 0, nullptr, nullptr, &argument[0], label,
                                                 IgnoreProgress, &responses);
      SysFreeString(responses);
      return result;
    });
  };

  double copyRate = 0;
  bool headed = false;
  // Elements of about 160 bytes, then of about 1.3 KB.
  for (const size_t memoBytes : {size_t{0}, size_t{1150}}) {
    double ansiMiB = 0;
    double utf8MiB = 0;
    {
      const std::string ansi = NarrowDocument(fileMiB << 20, "\xFC", memoBytes);
      if (!headed) copyRate = CopyRate(ansi);
      ansiMiB = ansi.size() / kMiB;
      if (!WriteFileBytes(ansiPath, "", ansi)) {
        std::printf("cannot write the request file\n");
        return 1;
      }
    }
    {
      const std::string utf8 = NarrowDocument(fileMiB << 20, "\xC3\xBC", memoBytes);
      utf8MiB = (utf8.size() + 3) / kMiB;
      if (!WriteFileBytes(utf8Path, "\xEF\xBB\xBF", utf8)) {
        std::printf("cannot write the request file\n");
        DeleteFileW(ansiPath.c_str());
        return 1;
      }
    }
    if (!headed) {
      headed = true;
      std::printf("memcpy of the %.0f MiB document: %.0f MiB/s\n", ansiMiB, copyRate);
      std::printf(
          "median of %d imports, fast simulated product; memory above the start of the "
          "import, peaks in the whole process (MiB)\n",
          kRuns);
      std::printf("%-30s %12s %15s %8s %9s %9s %9s %9s\n", "", "size", "rate", "copy/x", "+virtual",
                  "+private", "virtual", "private");
    }
    const char* const size = memoBytes == 0 ? "160 B" : "1.3 KB";
    char name[64];
    std::snprintf(name, sizeof name, "file, ANSI (1252), %s", size);
    PrintRow(name, ansiMiB, copyRate, fileImport(ansiPath));
    std::snprintf(name, sizeof name, "file, UTF-8, %s", size);
    PrintRow(name, utf8MiB, copyRate, fileImport(utf8Path));
    DeleteFileW(ansiPath.c_str());
    DeleteFileW(utf8Path.c_str());
  }

  for (const size_t miChars : textMiChars) {
    std::wstring text = WideDocument(miChars << 20);
    const double textMiB = text.size() * sizeof(wchar_t) / kMiB;
    const ImportFigures figures = Measure(kRuns, [&] {
      wchar_t* responses = nullptr;
      const int result =
          dll.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, &text[0], label, &responses);
      SysFreeString(responses);
      return result;
    });
    char name[64];
    std::snprintf(name, sizeof name, "text, %zu Mi characters", miChars);
    PrintRow(name, textMiB, copyRate, figures);
  }
  return 0;
}
