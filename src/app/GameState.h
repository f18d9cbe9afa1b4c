#pragma once
// What must survive a change of screen, in memory for the life of the
// process: the mode, the Quick Run level to start at, the last score of
// each mode, and the last game finished. Never written to the store.
#include <optional>
#include <string>
#include <string_view>

#include "engine/Layer.h"

// A game that has ended, as a replay reports it: its mode (GameMode), its
// score, and the Quick Run level its play field started at (1 for Classic
// and Casual).
struct FinishedGame {
    int mode = 0;
    int score = 0;
    int startLevel = 1;
};

class GameState : public engine::Layer {
public:
    static GameState* getInstance();
    std::string_view name() const override { return "GameState"; }

    void setMode(int value) { mode = value; }
    int getMode() const { return mode; }
    void setLevel(int value) { level = value; }
    int getLevel() const { return level; }
    void setLocalScore(int value) { localScore = value; }
    int getLocalScore() const { return localScore; }
    void setClassicLocalScore(int value) { classicLocalScore = value; }
    int getClassicLocalScore() const { return classicLocalScore; }
    void setCasualLocalScore(int value) { casualLocalScore = value; }
    int getCasualLocalScore() const { return casualLocalScore; }

    // A game ends the moment its last score is stored.
    void gameFinished(const FinishedGame& game) {
        lastGame = game;
        ++gamesFinished;
    }
    const std::optional<FinishedGame>& getLastGame() const { return lastGame; }
    // A play field has begun a game: its recording starts here.
    void gameBegan(std::string_view field) {
        beganField = std::string(field);
        ++gamesBegun;
    }
    int getGamesBegun() const { return gamesBegun; }
    const std::string& getBeganField() const { return beganField; }
    int getGamesFinished() const { return gamesFinished; }

    // Back to the values of a fresh process (tests).
    void reset() {
        mode = level = localScore = classicLocalScore = casualLocalScore = gamesFinished = gamesBegun = 0;
        lastGame.reset();
        beganField.clear();
    }

private:
    int mode = 0;               // GameMode of the current or last game
    int level = 0;              // Quick Run level the next play field starts at
    int localScore = 0;         // last finished Quick Run
    int classicLocalScore = 0;  // last finished Classic game
    int casualLocalScore = 0;   // last finished Casual game
    int gamesFinished = 0;      // games ended since the process started
    std::optional<FinishedGame> lastGame;
    int gamesBegun = 0;      // play fields begun since the process started
    std::string beganField;  // the last one's screen name
};
