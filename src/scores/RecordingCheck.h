#pragma once
// What the service holds a recording to before replaying it: the rules it
// was made under, how long it plays, and whether a finger could have made
// its touches.
#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

class RecordingCheck {
public:
    static constexpr std::uint64_t kMaxSteps = 2 * 60 * 60 * 60;  // two hours of game time
    // Fingers going down or up (a tap is both) in any second; moves don't count.
    static constexpr int kMaxTouchChanges = 20;
    static constexpr std::uint64_t kStepsPerSecond = 60;

    // "" when the recording may be replayed, else why not, as a sentence.
    static std::string problem(std::string_view record, std::string_view rules);
};

}  // namespace scores
