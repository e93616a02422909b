// Python's standard library as a peer in the same run: a script that does
// the peer's job, times it itself and writes "SECONDS COUNT" on stdout, run
// once per iteration; the iteration's time is the time the script reports, so
// the interpreter's start is left out. Benchmarks that use it are registered
// with UseManualTime.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vfbench {

// counter: the name under which COUNT is reported.
inline void TimePythonScript(benchmark::State& state, const std::string& script,
                             const std::vector<std::string>& arguments, const char* counter) {
    // The script goes through the environment, so no quoting can break it.
    setenv("VF_BENCH_SCRIPT", script.c_str(), 1);
    std::string command = "python3 -c \"$VF_BENCH_SCRIPT\"";
    for (const std::string& a : arguments) command += " '" + a + "'";
    for (auto _ : state) {
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
        double seconds = -1;
        long count = 0;
        if (!p || std::fscanf(p.get(), "%lf %ld", &seconds, &count) != 2 || seconds < 0)
            return state.SkipWithError("python3 did not run");
        state.SetIterationTime(seconds);
        state.counters[counter] = static_cast<double>(count);
    }
}

}  // namespace vfbench
