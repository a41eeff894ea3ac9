// Throughput of the request chunker over documents of realistic add
// requests, and the cost of counting tags in an account query's answer.
// Run: build/native/benchmarks/chunker_benchmark

#include <benchmark/benchmark.h>

#include <string>

#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "text/tag_pattern.h"

namespace {

std::string RequestDocument(int elements) {
  std::string document =
      "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">\n";
  for (int i = 1; i <= elements; ++i) {
    document += "  <CustomerAddRq requestID = \"" + std::to_string(i) +
                "\"><CustomerAdd><Name>Customer " + std::to_string(i) +
                "</Name><CompanyName>Example Trading Ltd</CompanyName><BillAddress><Addr1>"
                "12 Harbour Street</Addr1><City>Portsmouth</City></BillAddress>"
                "</CustomerAdd></CustomerAddRq>\n";
  }
  return document + "</ZVXMLMsgsRq>\n</ZVXML>\n";
}

void ChunkWholeDocument(benchmark::State& state) {
  const std::string document = RequestDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zb::XmlBufferChunkerInput input(document.data(), static_cast<int32_t>(document.size()));
    zb::XmlChunker chunker(input);
    chunker.ReadHeader();
    size_t bytes = 0;
    while (auto chunk = chunker.GetNextChunk()) bytes += chunk->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document.size()));
}
BENCHMARK(ChunkWholeDocument)->Arg(100)->Arg(5000)->Arg(50000);

void CountAccountTags(benchmark::State& state) {
  std::wstring answer = L"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRs><AccountQueryRs>";
  for (int i = 0; i < state.range(0); ++i) {
    answer += L"<AccountRet><Name>Account</Name></AccountRet>";
  }
  answer += L"</AccountQueryRs></ZVXMLMsgsRs></ZVXML>";
  for (auto _ : state) benchmark::DoNotOptimize(zb::CountTags(L"AccountRet", answer.c_str()));
}
BENCHMARK(CountAccountTags)->Arg(3)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
