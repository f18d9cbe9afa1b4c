/*
 * Runs a candy field on one repeating timer, started only after the base setup succeeds and the
 * field's nodes are added.
 */
#include "play/ClassicPlay.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "replay/StoredKeys.h"

std::unique_ptr<engine::Scene> ClassicPlay::createScene() {
    return Screen::sceneWith<ClassicPlay>();
}

ClassicPlay::~ClassicPlay() = default;

bool ClassicPlay::init() {
    if (!Screen::init()) return false;
    addFieldNodes();
    schedule("addMonster", [this](float dt) { addMonster(dt); }, spawnInterval);
    return true;
}

// The missed candy's colour makes no difference.
void ClassicPlay::missedCandy(int) {
    endGame(GameMode::Classic, &GameState::setClassicLocalScore, StoredKeys::ClassicHighScore);
}
