#pragma once
// The game's modes, one table for the game's screens and the scores service:
// the number a game state, a recording, a snapshot and the API know a mode
// by, and its name as players read it.
#include <string>
#include <string_view>

struct GameModeInfo {
    int id;
    std::string_view name;  // "Quick Run"
};

namespace GameModes {

inline constexpr GameModeInfo All[] = {
    {1, "Quick Run"},
    {2, "Classic"},
    {3, "Casual"},
};
inline constexpr int Count = static_cast<int>(sizeof All / sizeof All[0]);

// The mode of this number, or null when there is none.
constexpr const GameModeInfo* find(long long id) {
    for (const GameModeInfo& m : All)
        if (m.id == id) return &m;
    return nullptr;
}
constexpr bool isMode(long long id) { return find(id) != nullptr; }

// "1, 2 or 3", and named, "1 (Quick Run), 2 (Classic) and 3 (Casual)".
inline std::string listed(bool named) {
    std::string out;
    for (int i = 0; i < Count; ++i) {
        if (i > 0) out += i + 1 == Count ? (named ? " and " : " or ") : ", ";
        out += std::to_string(All[i].id);
        if (named) out += " (" + std::string(All[i].name) + ")";
    }
    return out;
}

}  // namespace GameModes
