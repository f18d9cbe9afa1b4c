#pragma once
// What a recording is held to before it is replayed: the rules it was made
// under, its header, how long it plays, that a finger could have made its
// input, and that it is only a player's input. The scores service refuses a
// recording here, without spending a replay on it; the reasons are stable
// codes beside a sentence for people.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "replay/RecordingHeader.h"

struct Refusal {
    std::string reason;    // a stable code, "too-long"
    std::string sentence;  // what is wrong, for people
};

// What the check found in a recording it lets through.
struct RecordingFacts {
    RecordingHeader header;
    std::uint64_t steps = 0;  // of game time
    int fingerChanges = 0;    // fingers going down or up (a tap is two)
    // The play as a canonical text (the header's start and the input, steps
    // merged, numbers written one way, no comments or stored values), so that
    // the same play sent twice is known however it is spelt.
    std::string play;
};

class RecordingCheck {
public:
    static constexpr std::uint64_t kStepsPerSecond = 60;
    // A game may be long: a Classic game of ten hours is a record, not a
    // recording to refuse. A whole run's recording (the old form) is held to
    // the same.
    static constexpr std::uint64_t kMaxSteps = 10 * 60 * 60 * kStepsPerSecond;
    // Fingers going down or up (a tap is both), keys, sound, background and
    // foreground, resizes: at most this many in any second.
    static constexpr int kMaxChangesPerSecond = 20;
    // A held finger's slides: a phone reports up to 120 a second a finger;
    // two fingers' worth in any second.
    static constexpr int kMaxMovesPerSecond = 240;

    // Nothing when the recording may be replayed (with what was found in
    // `facts`), else why not.
    static std::optional<Refusal> check(std::string_view record, std::string_view rules,
                                        RecordingFacts* facts = nullptr);
};
