// bench_figures.h: timings collected over rounds, as the benchmarks report them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct TFigures {
  std::vector<double> Ms;
  int Missed = 0;   // rounds that gave no figure
  std::string Note;  // what else the run showed, for the report
  void Add(std::int64_t micros) { Ms.push_back(double(micros) / 1000.0); }
  double Median() const {
    auto v = Ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  // The value that 95 in 100 rounds do not exceed.
  double P95() const {
    auto v = Ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, (v.size() * 95 + 99) / 100 - 1)];
  }
  double Max() const { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
  double Min() const { return Ms.empty() ? 0 : *std::min_element(Ms.begin(), Ms.end()); }
};
