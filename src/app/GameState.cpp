#include "app/GameState.h"

GameState* GameState::getInstance() {
    // Created on first use and never destroyed.
    static GameState* instance = new GameState();
    return instance;
}
