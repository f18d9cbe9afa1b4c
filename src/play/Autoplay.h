#pragma once
// The built-in player, for demos, soak runs and tests. It acts only through
// touch input, as a finger would: before each candy arrives it holds the touch
// that gives that candy's colour, and it taps the level-complete popup's
// continue button. On other screens it does nothing.
class Autoplay {
public:
    static Autoplay& instance();
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Called by the outer loop before every step: queues the touches for it.
    void beforeStep();

private:
    bool enabled_ = false;
};
