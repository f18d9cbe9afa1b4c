#pragma once
// The fullest board a scores service sends, to lay out and read against:
// ten players with long names and high scores, and the player's own row
// among them (drawn in its own colour) or far below them (the "You" line);
// and a board kept in the store from before, as the leaderboard keeps it.
#include <string>

#include "app/Leaderboard.h"
#include "engine/Json.h"
#include "engine/Store.h"

namespace testing_support {

inline std::string fullBoard(int mode, bool youAmongThem) {
    std::string entries;
    for (int rank = 1; rank <= Leaderboard::kTop; ++rank) {
        if (!entries.empty()) entries += ", ";
        entries += "{\"rank\": " + std::to_string(rank) + ", \"name\": \"Marvellous Marshmallow Wobbler " +
                   std::to_string(9990 + rank) + "\", \"score\": " + std::to_string(999999 - rank) + "}";
    }
    const std::string you = youAmongThem
                                ? "{\"rank\": 3, \"name\": \"Marvellous Marshmallow Wobbler 9993\", \"score\": 999996}"
                                : "{\"rank\": 98765, \"name\": \"Wonderful Gobstopper Wizard 8888\", \"score\": 12345}";
    return "{\"mode\": " + std::to_string(mode) + ", \"total\": 99999, \"entries\": [" + entries +
           "], \"you\": " + you + "}";
}

inline void keepBoard(int mode, const std::string& board) {
    engine::Store::instance().setText("scores_board_" + std::to_string(mode),
                                      "{\"asOf\": \"2026-12-24 21:39\", \"board\": " +
                                          engine::Json::quote(board) + "}");
}

}  // namespace testing_support
