#pragma once
// The recordings the service keeps of listed games (each that is or was its
// player's best, so that an operator can watch any board entry played again)
// are kept compressed, as text: "deflate:" and the base64 of the zlib stream.
// A kept recording from before (plain text, as an import may bring) reads as
// it is.
//
// And the key a play is known by, so that one recorded play is listed once
// whoever sends it: a hash of the play as the recording check spells it.
#include <optional>
#include <string>
#include <string_view>

namespace scores {

class KeptRecording {
public:
    static std::string pack(std::string_view record);
    // The recording again; nothing when `kept` is damaged.
    static std::optional<std::string> unpack(std::string_view kept);

    // 32 hex digits for a play (RecordingFacts::play).
    static std::string playKey(std::string_view play);
};

}  // namespace scores
