// What the benchmarks' closing tables read: one figure per benchmark, the median when repeated.
#pragma once
#include <benchmark/benchmark.h>

namespace benchreport {

using Run = benchmark::BenchmarkReporter::Run;

// The run that stands for its benchmark: its median when repeated, else its only run; none that failed.
inline bool isFigure(const Run& r) {
    const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
    const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
    return (median || single) && !r.error_occurred;
}

}  // namespace benchreport
