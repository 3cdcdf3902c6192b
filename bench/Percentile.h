#pragma once
// The share-p point of a set of measurements for the benchmarks' figures: the nearest rank,
// p from 0 (the smallest) to 1 (the largest); 0 for no measurements.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarvolin::bench {

inline double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace tarvolin::bench
