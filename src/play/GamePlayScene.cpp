#include "play/GamePlayScene.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/ColourTag.h"
#include "app/GameMode.h"
#include "app/GameSounds.h"
#include "app/GameState.h"
#include "app/SoundRecipes.h"
#include "app/StoredBest.h"
#include "engine/DecimalText.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "play/GameRandom.h"
#include "replay/StoredKeys.h"

namespace {

// Speeds in the diagnostic lines, with six significant digits.
std::string speedText(float speed) { return engine::generalText(speed, 6); }

enum class Goal { Sum, Green, Orange, Purple, EachColour, Never };

struct LevelGoal {
    Goal goal;
    int count;
    const char* nextGoalText;  // what the popup announces when this level is done
};

// Levels 1 to 20. Level 20 is endless.
const LevelGoal levelGoals[] = {
    {Goal::Sum, 20, "Catch 40 Candies to complete Next Level!"},
    {Goal::Sum, 40, "Catch 100 Candies to complete Next Level!"},
    {Goal::Sum, 100, "Catch 150 Candies to complete Next Level!"},
    {Goal::Sum, 150, "Catch 200 Candies to complete Next Level!"},
    {Goal::Sum, 200,
     "Catch 20 Candies to complete Next Level! Touch Down on Right side for Orange Monster , "
     "Touch Down on Left side for Purple Moster and leave for Green."},
    {Goal::Sum, 20, "Catch 40 Candies to complete Next Level!"},
    {Goal::Sum, 40, "Catch 100 Candies to complete Next Level!"},
    {Goal::Sum, 100, "Catch 150 Candies to complete Next Level!"},
    {Goal::Sum, 150, "Catch 200 Candies to complete Next Level!"},
    {Goal::Sum, 200, "Catch 20 Green Candies to complete Next Level!"},
    {Goal::Green, 20, "Catch 20 Orange Candies to complete Next Level!"},
    {Goal::Orange, 20, "Catch 20 Purple Candies to complete Next Level!"},
    {Goal::Purple, 20,
     "Catch 20 Green , 20 Purple and 20 Orange Candies to complete Next Level!"},
    {Goal::EachColour, 20,
     "Catch 50 Green , 50 Purple and 50 Orange Candies to complete Next Level!"},
    {Goal::EachColour, 50, "Catch 300 Candies to complete Next Level!"},
    {Goal::Sum, 300, "Catch 350 Candies to complete Next Level!"},
    {Goal::Sum, 350, "Catch 400 Candies to complete Next Level!"},
    {Goal::Sum, 400, "Catch 450 Candies to complete Next Level!"},
    {Goal::Sum, 450, "You've Completed the Series, That's endless Next Level!"},
    {Goal::Never, 0, ""},
};

}  // namespace

std::unique_ptr<engine::Scene> GamePlayScene::createScene() {
    return Screen::sceneWith<GamePlayScene>();
}

GamePlayScene::GamePlayScene() : level(GameState::getInstance()->getLevel()) { startLevel = level; }
GamePlayScene::~GamePlayScene() = default;

namespace {

// The counters' rows, green at the top: each icon at (W / x, H / y), its
// count one icon width to its right.
struct CounterRow {
    int colour;
    double xDivisor;
    double yDivisor;
};
const CounterRow counterRows[] = {
    {ColourTag::Green, 2.82, 1.64},
    {ColourTag::Purple, 2.81, 1.8},
    {ColourTag::Orange, 2.8, 2.0},
};

}  // namespace

bool GamePlayScene::init() {
    if (!Screen::init()) return false;
    addFieldNodes();

    auto label = makeLabel("Level : 1", 12);
    label->setText("Level : " + std::to_string(level));
    levelLabel = addChild(std::move(label));

    if (auto bar = engine::ProgressBar::create(engine::Sprite::create("bar.png"))) {
        bar->setType(engine::ProgressBar::Type::Bar);
        bar->setMidpoint({0, 0});
        bar->setBarChangeRate({1, 0});
        bar->setPercentage(100);
        energyBar = addChild(std::move(bar));
    } else {
        engine::logLine("no energy bar (bar.png can't be shown)");
    }

    // The counts go onto the field before their icons, so that an icon is
    // drawn over a count that reaches it.
    engine::Label** counts[] = {&greenCountLabel, &purpleCountLabel, &orangeCountLabel};
    for (engine::Label** count : counts) *count = addChild(makeLabel("0", 10));
    for (int i = 0; i < 3; ++i)
        candyIcons_[i] = addChild(engine::Sprite::create(ColourTag::candyPicture(counterRows[i].colour)));
    placeForShape();

    setGameValues();
    armTimers();
    return true;
}

void GamePlayScene::placeForShape() {
    PlayField::placeForShape();
    auto& director = engine::Director::instance();
    const engine::Size visible = director.visibleSize();
    const engine::Size win = director.winSize();
    const float w = visible.width;
    const float h = visible.height;
    const float W = win.width;
    const float H = win.height;

    levelLabel->setPosition(static_cast<float>(W / 2.5), h - w / 4);
    if (energyBar) energyBar->setPosition(W / 2, h - w / 3);

    const float g = candyIcons_[0]->contentSize().width;
    const float shift = counterShift(counterRows[2].xDivisor, g, H / counterRows[2].yDivisor,
                                     H / counterRows[0].yDivisor);
    engine::Label* counts[] = {greenCountLabel, purpleCountLabel, orangeCountLabel};
    for (int i = 0; i < 3; ++i) {
        const CounterRow& row = counterRows[i];
        const float y = static_cast<float>(H / row.yDivisor);
        candyIcons_[i]->setPosition(static_cast<float>(W / row.xDivisor) - shift, y);
        counts[i]->setPosition(static_cast<float>(W / row.xDivisor + g) - shift, y);
    }
}

// The level label's row moves with the screen's shape (h - w / 4) and, from
// just wider than 4:3 to 16:9, crosses the counters' rows, which stay put
// (H / 2 to H / 1.64); there its text would run over the icons and counts.
// Wherever the two rows meet, the counters move left just far enough to end
// a little before the label's widest text ("Level : 20") begins, with room
// for four-digit counts; elsewhere (4:3, portrait) they keep their places.
float GamePlayScene::counterShift(double rightmostDivisor, float g, double lowestY, double highestY) const {
    constexpr float kGap = 2;
    const engine::Size win = engine::Director::instance().winSize();
    const auto widest = makeLabel("Level : 20", 12);
    const auto widestCount = makeLabel("0000", 10);
    const engine::Size label = widest->contentSize();
    const engine::Vec2 at = levelLabel->position();
    const float counterBottom = static_cast<float>(lowestY) - g / 2;
    const float counterTop = static_cast<float>(highestY) + g / 2;
    const float labelBottom = at.y - label.height / 2, labelTop = at.y + label.height / 2;
    if (labelBottom >= counterTop || labelTop <= counterBottom) return 0;
    const float countersRight =
        static_cast<float>(win.width / rightmostDivisor + g) + widestCount->contentSize().width / 2;
    return std::max(0.0f, countersRight - (at.x - label.width / 2) + kGap);
}

void GamePlayScene::armTimers() {
    schedule("addMonster", [this](float dt) { addMonster(dt); }, spawnInterval);
    schedule("updateGameLevel", [this](float dt) { updateGameLevel(dt); }, 0.02f);
}

void GamePlayScene::continueBtnCallback(engine::Node*) { armTimers(); }

bool GamePlayScene::onTouchBegan(const engine::Touch& touch) {
    const float half = engine::Director::instance().winSize().width / 2;
    const float x = touch.location.x;
    if (level <= 5 || x < half)
        setMonsterColour(ColourTag::Purple);
    else if (x > half)
        setMonsterColour(ColourTag::Orange);
    return true;
}

// The speeds are kept as floats but worked out in double, and compared in
// double against the limits, so a stored 0.7 or 1.8 counts as below its
// limit. Any int is a level here (the game state takes what it is given), so
// the sums are made in 64 bits. The line shows the values before the limits.
void GamePlayScene::setGameValues() {
    const std::int64_t L = level;
    spawnInterval = static_cast<float>(1 - 0.04 * static_cast<double>(L - 1));
    fallDuration = static_cast<float>(3.4 - 0.2 * static_cast<double>(L - 1));
    const std::int64_t points = L + 1;
    engine::diagnosticLine("SpeedTimer : " + speedText(spawnInterval) + " AttackSpeed : " +
                           speedText(fallDuration) + " Randomness : " + std::to_string(points));
    if (spawnInterval < 0.7) spawnInterval = static_cast<float>(0.7);
    if (fallDuration < 1.8) fallDuration = static_cast<float>(1.8);
    // No start plays slower than level 1: far below it a candy would come
    // once in years, and the run would never end.
    if (L < 1) {
        spawnInterval = 1.0f;
        fallDuration = static_cast<float>(3.4);
    }
    entryPoints = static_cast<int>(std::clamp<std::int64_t>(points, INT_MIN, 8));
    energy = 100;
}

int GamePlayScene::drawCandyColour() {
    // Orange arrives only once the player has been told about the right half.
    if (level <= 5) return static_cast<int>(GameRandom::next() % 2) + 1;
    return PlayField::drawCandyColour();
}

bool GamePlayScene::isLevelCompleted(int l) {
    if (l < 1 || l > 20) return false;
    const LevelGoal& goal = levelGoals[l - 1];
    bool met = false;
    switch (goal.goal) {
        case Goal::Sum: met = greenCaught + purpleCaught + orangeCaught >= goal.count; break;
        case Goal::Green: met = greenCaught >= goal.count; break;
        case Goal::Orange: met = orangeCaught >= goal.count; break;
        case Goal::Purple: met = purpleCaught >= goal.count; break;
        case Goal::EachColour:
            met = greenCaught >= goal.count && purpleCaught >= goal.count &&
                  orangeCaught >= goal.count;
            break;
        case Goal::Never: break;
    }
    if (!met) return false;
    showPopup();
    if (popup) popup->setLabel(goal.nextGoalText);
    return true;
}

void GamePlayScene::updateGameLevel(float) {
    if (isLevelCompleted(level)) {
        greenCaught = purpleCaught = orangeCaught = 0;
        greenCountLabel->setText(std::to_string(greenCaught));
        purpleCountLabel->setText(std::to_string(purpleCaught));
        orangeCountLabel->setText(std::to_string(orangeCaught));
        if (energyBar) energyBar->setPercentage(static_cast<float>(energy));
        engine::diagnosticLine("LEVEL : " + std::to_string(level) + " SpeedTimer : " + speedText(spawnInterval) +
                               " MAXATTACKSPEED : " + speedText(fallDuration) + " random : " +
                               std::to_string(entryPoints));
        ++level;
        storeIfHigher(StoredKeys::LevelExplored, level);
        // Lowered while not yet below the limit, so each may end one step under it.
        if (spawnInterval >= 0.7) spawnInterval = static_cast<float>(spawnInterval - 0.04);
        if (fallDuration >= 1.8) fallDuration = static_cast<float>(fallDuration - 0.2);
        if (entryPoints + 1 <= 8) ++entryPoints;
        levelLabel->setText("Level : " + std::to_string(level));
    }
    if (energy < 1 && !isGameOver()) {
        engine::diagnosticLine("Local Score : " + std::to_string(score));
        endGame(GameMode::QuickRun, &GameState::setLocalScore, StoredKeys::HighScore);
    }
}

std::unique_ptr<PopupLayer> GamePlayScene::buildPopup() { return PopupLayer::create(); }

void GamePlayScene::showPopup() {
    auto& director = engine::Director::instance();
    director.pause();
    // Only one popup at a time: a goal met while one is still up replaces it,
    // so no popup is left behind without an owner to remove it.
    if (popup) {
        removeChild(popup, true);
        popup = nullptr;
    }
    auto made = buildPopup();
    if (!made) {
        // Without a popup there is no button to continue with: play on.
        engine::logLine("the level-complete popup could not be built; playing on");
        if (director.isAnimating()) director.resume();
        return;
    }
    made->setDelegate(this);
    popup = addChild(std::move(made), 2);
    GameSounds::play(SoundRecipes::LevelComplete);
}

void GamePlayScene::clickBtnContinue() {
    // A continue with no popup up (already removed) must not resume play
    // that something else has paused.
    if (!popup) return;
    // A tap that reached continue as the game left (the input queued before
    // the background still arrives): the engine stays paused while away,
    // and coming back resumes it, the popup gone.
    auto& director = engine::Director::instance();
    if (director.isAnimating()) director.resume();
    removeChild(popup, true);
    popup = nullptr;
}

void GamePlayScene::caughtCandy(int colour) {
    if (colour == ColourTag::Green)
        greenCountLabel->setText(std::to_string(++greenCaught));
    else if (colour == ColourTag::Purple)
        purpleCountLabel->setText(std::to_string(++purpleCaught));
    else
        orangeCountLabel->setText(std::to_string(++orangeCaught));
}

// The run ends in the level timer, which finds the energy spent at its next
// tick; a miss with no energy left records how far the player got.
void GamePlayScene::missedCandy(int) {
    if (energy > 0) {
        energy -= 10;
        if (energyBar) energyBar->setPercentage(static_cast<float>(energy));
    } else {
        GameState::getInstance()->setLevel(level);
        storeIfHigher(StoredKeys::LevelExplored, level);
    }
}
