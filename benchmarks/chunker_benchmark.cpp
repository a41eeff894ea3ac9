// Throughput of the request chunker over a generated document of realistic
// add requests, against the written byte-at-a-time algorithm and a plain
// copy of the same bytes, all in the same run; and the cost of counting tags
// in an account query's answer. Prints the median of several runs of each.
// Natively (optimised):
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/benchmarks/chunker_benchmark [MEBIBYTES [small]]
// 32-bit under Wine, from the Windows build:
//   build/windows/wine-run build/windows/bin/chunker_benchmark.exe [MEBIBYTES [small]]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "segmentation/planned_chunk_reader.h"
#include "segmentation/planned_wide_text_reader.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_wide_text_chunker_input.h"
#include "support/literal_chunker.h"
#include "text/tag_pattern.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/scoped_resource.h"
#include "segmentation/xml_file_chunker_input.h"
#include "text/bstr_widener.h"
#include "text/owned_bstr.h"
#endif

namespace {

// Add requests of some 270 bytes each, or with |small|, of some 160 bytes,
// as the pipeline benchmark's.
std::string RequestDocument(size_t bytes, bool small) {
  std::string document;
  document.reserve(bytes + 1024);
  document = "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">\n";
  for (int i = 1; document.size() < bytes; ++i) {
    if (small) {
      document += "  <CustomerAddRq requestID = \"" + std::to_string(i) +
                  "\"><CustomerAdd><Name>Kunde " + std::to_string(i) +
                  " M\xFCller</Name><CompanyName>Example Trading Ltd</CompanyName>"
                  "</CustomerAdd></CustomerAddRq>\n";
      continue;
    }
    document += "  <CustomerAddRq requestID = \"" + std::to_string(i) +
                "\"><CustomerAdd><Name>Customer " + std::to_string(i) +
                "</Name><CompanyName>Example Trading Ltd</CompanyName><BillAddress><Addr1>"
                "12 Harbour Street</Addr1><City>Portsmouth</City></BillAddress>"
                "</CustomerAdd></CustomerAddRq>\n";
  }
  return document + "</ZVXMLMsgsRq>\n</ZVXML>\n";
}

// Keeps the compiler from dropping work whose result nobody reads.
volatile size_t g_sink = 0;

double MedianSeconds(int runs, const std::function<void()>& work) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(end - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

template <typename Chunker>
void ChunkAll(zb::XmlChunkerInput& source) {
  Chunker chunker(source);
  chunker.ReadHeader();
  size_t bytes = 0;
  while (auto chunk = chunker.GetNextChunk()) bytes += chunk->size();
  g_sink = g_sink + bytes;
}

// Every chunk found, nothing kept: what the first pass of an import does
// outside UTF-8.
void ScanAll(zb::XmlChunkerInput& source) {
  zb::XmlChunker chunker(source);
  chunker.ReadHeader();
  int64_t end = 0;
  size_t chunks = 0;
  while (chunker.ScanNextChunk(end)) ++chunks;
  g_sink = g_sink + chunks + static_cast<size_t>(end);
}

// The second pass of an import over |source|, whose plan |plan| is: each
// chunk's pieces handed to |use|.
template <typename Use>
void ReadPlanned(zb::XmlWindowedChunkerInput& source, const zb::RequestChunkPlan& plan, Use use) {
  source.Rewind();
  zb::PlannedChunkReader reader(source, plan);
  reader.ReadHeader();
  zb::RequestChunkPieces pieces;
  while (reader.ReadNextChunk(pieces)) use(pieces);
}

void ChunkReusingStorage(const std::string& document, zb::ChunkSpans* spans) {
  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()));
  zb::XmlChunker chunker(source);
  chunker.ReadHeader();
  zb::RequestChunk chunk;
  size_t bytes = 0;
  while (chunker.ReadNextChunk(chunk, spans)) bytes += chunk.size();
  g_sink = g_sink + bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mebibytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 256;
  constexpr int kRuns = 5;
  // "small": elements of some 160 bytes instead of 270.
  const bool small = argc > 2 && std::strcmp(argv[2], "small") == 0;
  const std::string document = RequestDocument(mebibytes << 20, small);
  const auto size = static_cast<int32_t>(document.size());
  const double mib = static_cast<double>(document.size()) / (1 << 20);

  struct Row {
    const char* name;
    std::function<void()> work;
  };
  std::unique_ptr<char[]> copy(new char[document.size()]);
  const Row rows[] = {
      {"plain copy of the bytes",
       [&] {
         std::memcpy(copy.get(), document.data(), document.size());
         g_sink = g_sink + static_cast<unsigned char>(copy[document.size() / 2]);
       }},
      {"written algorithm, a byte at a time",
       [&] {
         const zb_test::LiteralReading reading = zb_test::ReadLiterally(document);
         g_sink = g_sink + reading.chunks.size();
       }},
      {"chunker, the document in memory",
       [&] {
         zb::XmlBufferChunkerInput source(document.data(), size);
         ChunkAll<zb::XmlChunker>(source);
       }},
      {"chunker, windows of 1 MiB",
       [&] {
         zb::XmlBufferChunkerInput source(document.data(), size, size_t{1} << 20);
         ChunkAll<zb::XmlChunker>(source);
       }},
      {"chunker, one chunk's storage reused", [&] { ChunkReusingStorage(document, nullptr); }},
      {"chunker, finding the chunks, keeping nothing",
       [&] {
         zb::XmlBufferChunkerInput source(document.data(), size, size_t{1} << 20);
         ScanAll(source);
       }},
      {"chunker, reused, telling the spans of what it cut",
       [&] {
         zb::ChunkSpans spans;
         ChunkReusingStorage(document, &spans);
       }},
  };

  std::printf("%.0f MiB document of add requests, median of %d runs:\n", mib, kRuns);
  double copySeconds = 0;
  const auto report = [&](const char* name, const std::function<void()>& work) {
    const double seconds = MedianSeconds(kRuns, work);
    if (copySeconds == 0) copySeconds = seconds;
    std::printf("  %-48s %9.0f MiB/s  %6.1fx the copy's time\n", name, mib / seconds,
                seconds / copySeconds);
  };
  for (const Row& row : rows) report(row.name, row.work);
  copy.reset();
  try {
    const std::basic_string<zb::Utf16Unit> text(document.begin(), document.end());
    report("chunker, from UTF-16 text (as many characters)", [&] {
      zb::XmlWideTextChunkerInput source(text.c_str());
      ChunkAll<zb::XmlChunker>(source);
    });
  } catch (const std::bad_alloc&) {
    std::printf("  (no room for the document as UTF-16 text in this process)\n");
  }

#if defined(_WIN32)
  // The same document from a file (in the system's cache after the first
  // run), through read windows of several sizes and through one view of the
  // whole file, as it was once read.
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"chunker-benchmark.xml";
  {
    zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), document.data(), static_cast<DWORD>(document.size()),
                            &written, nullptr)) {
      std::printf("cannot write %ls\n", path.c_str());
      return 1;
    }
  }
  for (const size_t kib : {64, 256, 1024, 4096, 8192}) {
    const std::string name = "chunker, file read in windows of " + std::to_string(kib) + " KiB";
    report(name.c_str(), [&] {
      zb::XmlFileChunkerInput source(path.c_str(), kib << 10);
      ChunkAll<zb::XmlChunker>(source);
    });
  }
  // An import's two passes over the same file, apart: the first pass, the
  // second without and with the widening of each chunk into the one request
  // string (code page 1252, as the ANSI file of the pipeline benchmark).
  {
    zb::RequestChunkPlan plan;
    report("first pass, file read in windows of 1 MiB", [&] {
      zb::XmlFileChunkerInput source(path.c_str());
      zb::ScanRequestDocument(source, nullptr, nullptr, &plan);
    });
    report("second pass, chunks read as planned", [&] {
      zb::XmlFileChunkerInput source(path.c_str());
      size_t bytes = 0;
      ReadPlanned(source, plan,
                  [&](const zb::RequestChunkPieces& pieces) { bytes += pieces.body.size(); });
      g_sink = g_sink + bytes;
    });
    const zb::BstrWidener widener(1252);
    report("second pass, and widened into one string", [&] {
      zb::XmlFileChunkerInput source(path.c_str());
      zb::OwnedBstr request;
      ReadPlanned(source, plan, [&](const zb::RequestChunkPieces& pieces) {
        widener.WidenInto(request, {pieces.header, pieces.body, pieces.trailer});
      });
      g_sink = g_sink + SysStringLen(request.get());
    });
  }
  // The same apart for the host's text: the source alone (its making
  // measures the whole text, and each pass below makes one), the first pass,
  // then the second as planned over its UTF-8 and widened back, and the
  // second that takes the elements from the text itself and copies them into
  // the request string.
  try {
    const std::basic_string<zb::Utf16Unit> text(document.begin(), document.end());
    report("text: the source made", [&] {
      zb::XmlWideTextChunkerInput source(text.c_str());
      g_sink = g_sink + static_cast<size_t>(source.Size());
    });
    zb::RequestChunkPlan plan;
    report("text: first pass", [&] {
      zb::XmlWideTextChunkerInput source(text.c_str());
      zb::ScanRequestDocument(source, nullptr, nullptr, &plan);
    });
    const zb::BstrWidener widener(CP_UTF8);
    report("text: second pass as planned, widened", [&] {
      zb::XmlWideTextChunkerInput source(text.c_str());
      zb::OwnedBstr request;
      ReadPlanned(source, plan, [&](const zb::RequestChunkPieces& pieces) {
        widener.WidenInto(request, {pieces.header, pieces.body, pieces.trailer});
      });
      g_sink = g_sink + SysStringLen(request.get());
    });
    report("text: second pass from the text, copied", [&] {
      zb::XmlWideTextChunkerInput source(text.c_str());
      zb::PlannedWideTextReader reader(source, plan);
      reader.ReadHeader();
      zb::OwnedBstr request;
      zb::RequestChunkPieces pieces;
      while (reader.ReadNextChunk(pieces)) {
        widener.WidenAroundInto(request, pieces.header, pieces.wideBody, pieces.trailer);
      }
      g_sink = g_sink + SysStringLen(request.get());
    });
  } catch (const std::bad_alloc&) {
    std::printf("  (no room for the document as UTF-16 text in this process)\n");
  }
  report("chunker, file mapped whole", [&] {
    zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    zb::ScopedKernelHandle mapping(
        CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    zb::ScopedMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    zb::XmlBufferChunkerInput source(static_cast<const char*>(view.get()), size);
    ChunkAll<zb::XmlChunker>(source);
  });
  DeleteFileW(path.c_str());
#endif

  std::wstring answer = L"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRs><AccountQueryRs>";
  for (int i = 0; i < 1000; ++i) answer += L"<AccountRet><Name>Account</Name></AccountRet>";
  answer += L"</AccountQueryRs></ZVXMLMsgsRs></ZVXML>";
  const double tagSeconds = MedianSeconds(kRuns, [&] {
    for (int i = 0; i < 100; ++i) g_sink = g_sink + zb::CountTags(L"AccountRet", answer.c_str());
  });
  std::printf("  counting 1000 account tags in an answer: %.1f us\n", tagSeconds * 1e6 / 100);
  return 0;
}
