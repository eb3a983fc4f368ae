// Figures shared by the benchmark programs: percentiles of timings and the
// recorded figures of an earlier run.
#pragma once

#include <map>
#include <string>
#include <vector>

// The value at fraction p (0..1) of values sorted, nearest rank; 0 for no
// values.
double BenchPercentile(std::vector<double> values, double p);

// The "key value" pairs of a recorded run's file ("#" starts a comment
// line); empty when the file cannot be read.
std::map<std::string, std::string> BenchReadLast(const std::string &path);
