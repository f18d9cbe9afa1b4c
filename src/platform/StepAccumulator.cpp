#include "platform/StepAccumulator.h"

#include <cmath>

StepAccumulator::StepAccumulator(double step, int maxSteps)
    : step_(step > 0.0 ? step : 1.0 / 60.0), maxSteps_(maxSteps > 0 ? maxSteps : 1) {}

int StepAccumulator::advance(double seconds) {
    if (std::isfinite(seconds) && seconds > 0.0) pending_ += seconds;
    // A step that is due up to a microsecond early still counts: the frame
    // interval of a 60 Hz display rarely comes out at exactly 1/60 s.
    constexpr double slack = 1e-6;
    int steps = 0;
    while (pending_ + slack >= step_ && steps < maxSteps_) {
        pending_ -= step_;
        ++steps;
    }
    if (pending_ < 0.0) pending_ = 0.0;
    if (pending_ + slack >= step_) pending_ = 0.0;  // the backlog beyond maxSteps
    return steps;
}

double StepAccumulator::untilNextStep() const {
    const double left = step_ - pending_;
    return left > 0.0 ? left : 0.0;
}
