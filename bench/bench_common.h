// bench_common.h - small helpers shared by the benchmark programs.
#ifndef VELKO_BENCH_BENCH_COMMON_H
#define VELKO_BENCH_BENCH_COMMON_H

#include <string>
#include <vector>

namespace bench {

// text as one word for /bin/sh.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The mean of the values, 0 for none.
inline double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

}  // namespace bench

#endif
