/*
 * Builds a candy field with a row of life icons and a repeating timer that adds candies. Each miss
 * arrives in missedCandy, which spends a life or, with none left, ends the run.
 */
#include "play/CasualPlay.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "replay/StoredKeys.h"

std::unique_ptr<engine::Scene> CasualPlay::createScene() {
    return Screen::sceneWith<CasualPlay>();
}

CasualPlay::~CasualPlay() = default;

bool CasualPlay::init() {
    if (!Screen::init()) return false;
    addFieldNodes();
    for (engine::Sprite** icon : {&lifeIcon1, &lifeIcon2, &lifeIcon3})
        *icon = addChild(engine::Sprite::create("live.png"));
    // The icons must exist by now, because placement dereferences all three.
    placeForShape();

    schedule("addMonster", [this](float dt) { addMonster(dt); }, spawnInterval);
    return true;
}

// The lives stand in the score label's row, right to left.
void CasualPlay::placeForShape() {
    PlayField::placeForShape();
    auto& director = engine::Director::instance();
    const engine::Size visible = director.visibleSize();
    const float W = director.winSize().width;
    const float y = visible.height - visible.width / 4;
    // With W = 480 the icons stand at x = 200, about 185 and about 168.
    const double divisors[] = {2.4, 2.6, 2.85};
    engine::Sprite* icons[] = {lifeIcon1, lifeIcon2, lifeIcon3};
    for (int i = 0; i < 3; ++i) icons[i]->setPosition(static_cast<float>(W / divisors[i]), y);
}

// Tests lives before lowering it: 3, 2 and 1 hide an icon, 0 ends the game.
void CasualPlay::missedCandy(int) {
    if (lives == 3)
        lifeIcon1->setVisible(false);
    else if (lives == 2)
        lifeIcon2->setVisible(false);
    else if (lives == 1)
        lifeIcon3->setVisible(false);
    else
        endGame(GameMode::Casual, &GameState::setCasualLocalScore, StoredKeys::CasualHighScore);
    --lives;
}
