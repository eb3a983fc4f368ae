/*
 * Picks percentiles out of lists of timings and reads back the key and value figures of an earlier
 * run.
 */
#include "bench/BenchStats.h"

#include <algorithm>
#include <fstream>

double BenchPercentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest rank: 200 values at p 0.99 give 197.51, so index 197.
    size_t index = (size_t)(p * (double)(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::map<std::string, std::string> BenchReadLast(const std::string &path) {
    std::map<std::string, std::string> last;
    std::ifstream in(path);
    std::string key, value;
    while (in >> key) {
        if (key[0] == '#') {
            std::getline(in, value);
            continue;
        }
        in >> value;
        last[key] = value;
    }
    return last;
}
