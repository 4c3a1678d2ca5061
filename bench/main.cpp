// Benchmark main.  Besides the benchmarks that the bench/*.cpp files
// register, any one-argument kernel-table slot can be measured on request:
//   CVN_BENCH_SLOTS="sExp:HA:-80:80,dLn:LA:0.1:1000" ./bench_avx2
// (record name, slot, input range).
#include <cstdlib>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

void register_requested_slots() {
  const char *requested = std::getenv("CVN_BENCH_SLOTS");
  if (!requested) return;
  std::stringstream all(requested);
  std::string item;
  while (std::getline(all, item, ',')) {
    std::stringstream fields(item);
    std::string name, slot, lo = "0.5", hi = "2";
    std::getline(fields, name, ':');
    std::getline(fields, slot, ':');
    std::getline(fields, lo, ':');
    std::getline(fields, hi, ':');
    const int s = slot == "LA" ? 0 : slot == "EP" ? 2 : 1;
    const bool dbl = !name.empty() && (name[0] == 'd' || name[0] == 'z');
    if (dbl)
      cvn::bench::register_unary_slot<double>(name, s, std::stod(lo), std::stod(hi));
    else
      cvn::bench::register_unary_slot<float>(name, s, std::stod(lo), std::stod(hi));
  }
}

}  // namespace

int main(int argc, char **argv) {
  register_requested_slots();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
