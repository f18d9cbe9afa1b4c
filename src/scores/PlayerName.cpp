/*
 * Makes a readable name out of an id, the same one each time, with nothing stored. The id's
 * digits, and a variant above 0, are hashed, and separate parts of the hash pick the adjective,
 * noun and number. The id is hashed as it comes, so it should be in canonical form first:
 * upper-case digits would give another hash.
 */
#include "scores/PlayerName.h"

#include <cstdint>

namespace scores {

namespace {

// An entry's place decides who gets it: moving or replacing one renames players. The index
// arithmetic below counts on 64 entries in both tables.
constexpr std::string_view kAdjectives[64] = {
    "Brave",  "Calm",   "Clever", "Cosy",   "Curly",  "Daring", "Dizzy",  "Eager",
    "Fancy",  "Fast",   "Fizzy",  "Fluffy", "Gentle", "Giddy",  "Glad",   "Golden",
    "Grand",  "Happy",  "Hasty",  "Honest", "Humble", "Jolly",  "Keen",   "Kind",
    "Lively", "Lucky",  "Merry",  "Mighty", "Mellow", "Nimble", "Noble",  "Perky",
    "Plucky", "Polite", "Proud",  "Quick",  "Quiet",  "Rapid",  "Rosy",   "Royal",
    "Shiny",  "Silly",  "Sleepy", "Smart",  "Snappy", "Snug",   "Speedy", "Spry",
    "Steady", "Sunny",  "Super",  "Swift",  "Tidy",   "Tiny",   "Trusty", "Vivid",
    "Wise",   "Witty",  "Zany",   "Zesty",  "Bold",   "Bright", "Chirpy", "Dapper",
};

constexpr std::string_view kNouns[64] = {
    "Lemur",    "Otter",     "Panda",   "Koala",   "Badger",   "Beaver",  "Falcon",  "Ferret",
    "Gecko",    "Heron",     "Hedgehog", "Ibis",   "Jackal",   "Lynx",    "Marmot",  "Meerkat",
    "Newt",     "Ocelot",    "Owl",     "Penguin", "Puffin",   "Quokka",  "Rabbit",  "Raccoon",
    "Robin",    "Seal",      "Sloth",   "Squirrel", "Tapir",   "Toucan",  "Walrus",  "Wombat",
    "Yak",      "Zebra",     "Fox",     "Moose",   "Bison",    "Crane",   "Dolphin", "Kiwi",
    "Gumdrop",  "Toffee",    "Truffle", "Fudge",   "Caramel",  "Lollipop", "Praline", "Nougat",
    "Marzipan", "Jellybean", "Bonbon",  "Humbug",  "Licorice", "Gobstopper", "Meringue", "Macaron",
    "Brittle",  "Sherbet",   "Butterscotch", "Candyfloss", "Taffy", "Mint", "Pastille", "Fondant",
};

}  // namespace

std::string PlayerName::of(std::string_view canonicalId) { return of(canonicalId, 0); }

std::string PlayerName::of(std::string_view canonicalId, int variant) {
    std::uint64_t h = 14695981039346656037ull;
    auto feed = [&](char c) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    };
    for (const char c : canonicalId)
        if (c != '-') feed(c);
    if (variant > 0) {
        feed('#');
        for (const char c : std::to_string(variant)) feed(c);
    }
    const std::string_view adjective = kAdjectives[h % 64];
    const std::string_view noun = kNouns[(h / 64) % 64];
    // Tier t draws from [100^t, 100^(t+1)) but tier 0 from 1..99.
    std::uint64_t low = 1, span = 99;
    // Tier 1 has low 100 and span 9900, so 100 to 9999; tier 2 has low 10000 and span 990000, so
    // 10000 to 999999.
    for (int tier = variant / kVariantsATier; tier > 0; --tier) {
        low = low == 1 ? 100 : low * 100;
        span = low * 99;
    }
    // The two words use up h % 4096, so the number comes from what is above. For h = 1024197 the
    // words are entries 5 and 3 and the number is 250 % 99 + 1 = 53: "Daring Koala 53" in tier 0.
    const std::uint64_t number = (h / 4096) % span + low;
    return std::string(adjective) + " " + std::string(noun) + " " + std::to_string(number);
}

// Accepts the 8-4-4-4-12 form alone and lowers A to F before the digit check; the version digits
// aren't looked at.
std::optional<std::string> PlayerName::canonicalId(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return out;
}

}  // namespace scores
