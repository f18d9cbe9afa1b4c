#pragma once
// How long each displayed frame spent on the game: its steps plus drawing the
// scene (the wait in present, which is the display's business, is left out).
// The window collects these when HUEMUNCH_FRAME_STATS is set and prints a
// summary at the end, so slow frames can be found on a real desktop.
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
    };

    void add(double milliseconds);
    std::size_t count() const { return samples_.size(); }
    // Percentiles by nearest rank: the value that `p` percent of the frames
    // do not exceed. All zero when there are no frames.
    Summary summary() const;
    // One line for stderr, e.g. "huemunch: 1800 frames, step+draw median
    // 0.41 ms, 99th percentile 1.20 ms, max 35.02 ms (software renderer)".
    std::string report(const std::string& rendererName) const;

private:
    std::vector<double> samples_;
};
