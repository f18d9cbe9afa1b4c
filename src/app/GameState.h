#pragma once
// What must survive a change of screen, in memory for the life of the
// process: the mode, the Quick Run level to start at, and the last score of
// each mode. Never written to the store.
#include "engine/Layer.h"

class GameState : public engine::Layer {
public:
    static GameState* getInstance();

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

    // Back to the values of a fresh process (tests).
    void reset() { mode = level = localScore = classicLocalScore = casualLocalScore = 0; }

private:
    int mode = 0;               // GameMode of the current or last game
    int level = 0;              // Quick Run level the next play field starts at
    int localScore = 0;         // last finished Quick Run
    int classicLocalScore = 0;  // last finished Classic game
    int casualLocalScore = 0;   // last finished Casual game
};
