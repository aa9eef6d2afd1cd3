// Micro-benchmark of the number text routines against the C library on model-like values: one
// value per iteration, so the time per iteration is the time per value.
#include "numtext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kValues = 1 << 16;  // a power of two, cycled through with a mask

// Coordinates as a CAD exporter writes them ("%.6f", up to +-1e5) and the small differences the
// delta file holds.
std::vector<double> model_values(bool differences) {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<long long> micro(-100000000000LL, 100000000000LL);
    std::vector<double> v(kValues);
    for (double& x : v) {
        double a = double(micro(rng)) / 1e6;
        x = differences ? (a - (a + double(micro(rng) % 1000) / 1e6)) : a;
    }
    return v;
}

// NUL-terminated texts one after another, with the offset of each.
struct Texts {
    std::string bytes;
    std::vector<size_t> begin;
    std::vector<size_t> end;
};

Texts texts_of(const std::vector<double>& values, const char* format) {
    Texts t;
    for (double x : values) {
        char buf[400];
        int n = std::snprintf(buf, sizeof buf, format, x);
        t.begin.push_back(t.bytes.size());
        t.bytes.append(buf, size_t(n));
        t.end.push_back(t.bytes.size());
        t.bytes.push_back('\0');
    }
    return t;
}

void parse_atof_bench(benchmark::State& state, bool differences, const char* format) {
    Texts t = texts_of(model_values(differences), format);
    size_t i = 0;
    for (auto _ : state) {
        const char* base = t.bytes.data();
        benchmark::DoNotOptimize(parse_atof(base + t.begin[i], base + t.end[i]));
        i = (i + 1) & (kValues - 1);
    }
}

void atof_bench(benchmark::State& state, bool differences, const char* format) {
    Texts t = texts_of(model_values(differences), format);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::atof(t.bytes.data() + t.begin[i]));
        i = (i + 1) & (kValues - 1);
    }
}

void format_fixed15_bench(benchmark::State& state, bool differences) {
    std::vector<double> v = model_values(differences);
    char out[kFixed15Max];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_fixed15(v[i], out));
        benchmark::ClobberMemory();
        i = (i + 1) & (kValues - 1);
    }
}

void snprintf_bench(benchmark::State& state, bool differences) {
    std::vector<double> v = model_values(differences);
    char out[kFixed15Max + 1];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.15lf", v[i]));
        benchmark::ClobberMemory();
        i = (i + 1) & (kValues - 1);
    }
}

BENCHMARK_CAPTURE(parse_atof_bench, coordinates_6f, false, "%.6f");
BENCHMARK_CAPTURE(atof_bench, coordinates_6f, false, "%.6f");
BENCHMARK_CAPTURE(parse_atof_bench, coordinates_15lf, false, "%.15lf");
BENCHMARK_CAPTURE(atof_bench, coordinates_15lf, false, "%.15lf");
BENCHMARK_CAPTURE(parse_atof_bench, differences_15lf, true, "%.15lf");
BENCHMARK_CAPTURE(atof_bench, differences_15lf, true, "%.15lf");
BENCHMARK_CAPTURE(format_fixed15_bench, coordinates, false);
BENCHMARK_CAPTURE(snprintf_bench, coordinates, false);
BENCHMARK_CAPTURE(format_fixed15_bench, differences, true);
BENCHMARK_CAPTURE(snprintf_bench, differences, true);

}  // namespace

BENCHMARK_MAIN();
