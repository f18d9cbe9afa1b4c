#pragma once
// Players are known by a name made from their id, never by anything they
// type, so the boards hold no free text and nothing personal.
#include <optional>
#include <string>
#include <string_view>

namespace scores {

class PlayerName {
public:
    // "Brave Lemur 42": an adjective, a candy or an animal, and a number from
    // 1 to 99, from the FNV-1a hash (64 bits) of the id's 32 hex digits,
    // lowercase, without dashes: adjective = h % 64, noun = (h / 64) % 64,
    // number = (h / 4096) % 99 + 1. The word lists below are fixed forever.
    static std::string of(std::string_view canonicalId);
    // The name a player is given when of(id) is another player's: the same
    // hash carried on over "#" and `variant` in decimal ("#1", "#2", ...).
    // The first 405,504 names (64 x 64 x 99) can all be taken, so each run of
    // kVariantsATier variants draws its number from a range 100 times wider
    // than the run before: variants 1 to 31 from 1..99 as of(id) does, 32 to
    // 63 from 100..9,999, then 10,000..999,999, and so on.
    static std::string of(std::string_view canonicalId, int variant);
    static constexpr int kVariantsATier = 32;
    // Past this many variants (numbers of up to 12 digits) naming gives up.
    static constexpr int kMaxVariant = 6 * kVariantsATier - 1;

    // The id in its one spelling (8-4-4-4-12 lowercase hex digits), or
    // nothing when `text` is not a UUID.
    static std::optional<std::string> canonicalId(std::string_view text);
};

}  // namespace scores
