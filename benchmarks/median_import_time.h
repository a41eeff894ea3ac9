#pragma once

// The median time of a few imports, each into a simulated product started
// for it and stopped after it; a refused import ends the benchmark, since
// its time would say nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "simulator.h"

namespace zb_bench {

// |import| runs the import and returns its result code. |fastMode|: the
// product accepts every request without parsing it.
template <typename Import>
double MedianImportMilliseconds(int runs, bool fastMode, Import import) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    zsim::SimulatorOptions options;
    options.faults.fastMode = fastMode;
    auto product = zsim::Simulator::Start(std::move(options));
    const auto start = std::chrono::steady_clock::now();
    const int result = import();
    const auto end = std::chrono::steady_clock::now();
    product->Stop();
    if (result != 1000) {
      std::printf("import failed with %d\n", result);
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace zb_bench
