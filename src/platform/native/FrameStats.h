#pragma once
// Frame times in milliseconds, summed up. The window collects two series when
// HUEMUNCH_FRAME_STATS is set and prints a summary of each at the end, so
// slow frames can be found on a real desktop: the work of each displayed
// frame (its steps plus drawing the scene, present left out), and the
// interval from one present to the next, which is what the player sees: a
// frame whose work is short can still come late when presenting is slow.
#include <cstddef>
#include <string>
#include <vector>

class FrameStats {
public:
    struct Summary {
        std::size_t frames = 0;
        double medianMs = 0.0;
        double p99Ms = 0.0;
        double maxMs = 0.0;
        std::size_t over16 = 0;  // longer than 16.7 ms: a frame of 60 Hz missed
        std::size_t over33 = 0;  // longer than 33 ms: two missed
    };

    void add(double milliseconds);
    std::size_t count() const { return samples_.size(); }
    // Percentiles by nearest rank: the value that `p` percent of the frames
    // do not exceed. All zero when there are no frames.
    Summary summary() const;
    // One line for stderr, e.g. "huemunch: 1800 frames, step+draw median
    // 0.41 ms, 99th percentile 1.20 ms, max 35.02 ms (software renderer)".
    std::string report(const std::string& rendererName) const;
    // The same for present-to-present intervals, e.g. "huemunch: 1799 frame
    // intervals, present included, median 16.67 ms, 99th percentile 17.02 ms,
    // max 35.10 ms, 4 over 16.7 ms, 1 over 33 ms".
    std::string intervalReport() const;

private:
    std::vector<double> samples_;
};
