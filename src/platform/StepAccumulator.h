#pragma once
// Turns the real time between displayed frames into whole game steps of
// 1/60 s. The remainder carries over to the next frame, so the game keeps
// time with the wall clock whatever the display's refresh rate. After a long
// stall (a dragged window, a slow first frame, a machine that can't keep up)
// at most `maxSteps` run in one frame and the rest of the backlog is dropped:
// the game slows down for a moment instead of racing to catch up.
class StepAccumulator {
public:
    // The bound the game's own loops use, in a window and on a web page.
    static constexpr int kMaxStepsPerFrame = 4;

    StepAccumulator(double step, int maxSteps);

    // Adds `seconds` of real time; returns how many steps to run now.
    // Negative or non-finite times count as none.
    int advance(double seconds);
    // Real time still missing before the next step is due.
    double untilNextStep() const;

private:
    double step_;
    int maxSteps_;
    double pending_ = 0.0;
};
