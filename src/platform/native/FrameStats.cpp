/*
 * Collects raw samples and turns them into figures only when asked. Both report methods call
 * summary(), which sorts a copy of the samples, so they can be called at any point and adding can
 * go on afterwards.
 */
#include "platform/native/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void FrameStats::add(double milliseconds) {
    // A NaN has no place in an ordering and would break the sort in summary(), so it is dropped
    // here.
    if (std::isfinite(milliseconds) && milliseconds >= 0.0) samples_.push_back(milliseconds);
}

FrameStats::Summary FrameStats::summary() const {
    Summary s;
    s.frames = samples_.size();
    if (samples_.empty()) return s;
    std::vector<double> sorted = samples_;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = [&](double p) {
        // The rank counts from 1: with 10 samples, p = 50 gives 5 and reads sorted[4], and p = 99
        // gives ceil(9.9) = 10, the largest.
        auto n = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
        return sorted[std::clamp<std::size_t>(n, 1, sorted.size()) - 1];
    };
    s.medianMs = rank(50.0);
    s.p99Ms = rank(99.0);
    s.maxMs = sorted.back();
    // upper_bound finds the first value above the limit, so exactly 16.7 isn't counted; a 40 ms
    // sample counts here and in over33.
    s.over16 = static_cast<std::size_t>(
        sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), 16.7));
    s.over33 = static_cast<std::size_t>(
        sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), 33.0));
    return s;
}

std::string FrameStats::report(const std::string& rendererName) const {
    const Summary s = summary();
    char line[256];
    std::snprintf(line, sizeof line,
                  "huemunch: %zu frames, step+draw median %.2f ms, 99th percentile %.2f ms, "
                  "max %.2f ms (%s renderer)",
                  s.frames, s.medianMs, s.p99Ms, s.maxMs, rendererName.c_str());
    return line;
}

std::string FrameStats::intervalReport() const {
    const Summary s = summary();
    char line[256];
    std::snprintf(line, sizeof line,
                  "huemunch: %zu frame intervals, present included, median %.2f ms, "
                  "99th percentile %.2f ms, max %.2f ms, %zu over 16.7 ms, %zu over 33 ms",
                  s.frames, s.medianMs, s.p99Ms, s.maxMs, s.over16, s.over33);
    return line;
}
