#pragma once
// What must survive a change of screen, in memory for the life of the
// process: the mode, the Quick Run level to start at, and the last score of
// each mode. Never written to the store.
#include "engine/Layer.h"

class GameState : public engine::Layer {
public:
    static GameState* getInstance();

    void setMode(int mode) { mode_ = mode; }
    int getMode() const { return mode_; }
    void setLevel(int level) { level_ = level; }
    int getLevel() const { return level_; }
    void setLocalScore(int score) { localScore_ = score; }
    int getLocalScore() const { return localScore_; }
    void setClassicLocalScore(int score) { classicLocalScore_ = score; }
    int getClassicLocalScore() const { return classicLocalScore_; }
    void setCasualLocalScore(int score) { casualLocalScore_ = score; }
    int getCasualLocalScore() const { return casualLocalScore_; }

    // Back to the values of a fresh process (tests).
    void reset() { mode_ = level_ = localScore_ = classicLocalScore_ = casualLocalScore_ = 0; }

private:
    int mode_ = 0;
    int level_ = 0;
    int localScore_ = 0;
    int classicLocalScore_ = 0;
    int casualLocalScore_ = 0;
};
