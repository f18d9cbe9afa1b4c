#include "play/PlayField.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "app/Buzzer.h"
#include "app/ColourTag.h"
#include "app/GameSounds.h"
#include "app/Leaderboard.h"
#include "app/SoundRecipes.h"
#include "app/StoredBest.h"
#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "play/GameRandom.h"
#include "play/MonsterAnimations.h"

namespace {

std::uint64_t nextSerial = 1;
PlayField::AfterGame afterGame = nullptr;

double distance(engine::Vec2 a, engine::Vec2 b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The call-back keeps a reference to the field, so the field has to outlive the burst, which is
// its child.
void playBurst(PlayField& field, MonsterAnimation which) {
    MonsterAnimations::play(field, *field.monster, which,
                            [&field](engine::Node* n) { field.bombAnimFinished(n); });
}

}  // namespace

void PlayField::setAfterGame(AfterGame next) { afterGame = next; }

PlayField::PlayField() : serialNumber(nextSerial++) {}
PlayField::~PlayField() = default;

void PlayField::addFieldNodes() {
    auto& director = engine::Director::instance();
    const engine::Size visible = director.visibleSize();
    const engine::Vec2 origin = director.visibleOrigin();
    const engine::Size win = director.winSize();
    const float w = visible.width;
    const float h = visible.height;

    // The screens' background and backdrop, centred on what is visible.
    auto background = Screen::makeBackground(win);
    background->setPosition(w / 2 + origin.x, h / 2 + origin.y);
    addChild(std::move(background));

    auto monsterSprite = engine::Sprite::create(ColourTag::monsterPicture(ColourTag::Green));
    monsterSprite->setTag(ColourTag::Green);
    monsterSprite->setPosition(win.width / 2, win.height / 7);
    monster = addChild(std::move(monsterSprite));

    scoreLabel = addChild(makeLabel("Score : 0", 12));
    PlayField::placeForShape();
}

void PlayField::placeForShape() {
    auto& director = engine::Director::instance();
    const engine::Size visible = director.visibleSize();
    scoreLabel->setPosition(static_cast<float>(director.winSize().width / 1.7),
                            visible.height - visible.width / 4);
}

std::unique_ptr<engine::Label> PlayField::makeLabel(const std::string& text, float size) {
    auto label = engine::Label::create(text, "Arial", size, {0, 0}, engine::HAlign::Center,
                                       engine::VAlign::Top);
    label->setColor({41, 152, 85});
    return label;
}

// Touches are shared, never swallowed: the popup above and this field both
// see every finger. A finger the system takes away (the game going to the
// background, a call coming in) is lifted as far as the monster can tell.
void PlayField::onEnter() {
    engine::Layer::onEnter();
    listenForTouches(false, true);
    // A game begins where its field comes on screen: a recording of it alone
    // starts the replay on this field.
    GameState::getInstance()->gameBegan(name());
}

bool PlayField::onTouchBegan(const engine::Touch& touch) {
    const float half = engine::Director::instance().winSize().width / 2;
    const float x = touch.location.x;
    if (x < half)
        setMonsterColour(ColourTag::Purple);
    else if (x > half)
        setMonsterColour(ColourTag::Orange);
    else
        setMonsterColour(ColourTag::Green);
    return true;
}

// The colour depends only on where the finger came down.
void PlayField::onTouchMoved(const engine::Touch&) {}

// Lifting any finger brings green back, whichever finger chose the colour.
void PlayField::onTouchEnded(const engine::Touch&) { setMonsterColour(ColourTag::Green); }

void PlayField::onTouchCancelled(const engine::Touch&) { setMonsterColour(ColourTag::Green); }

void PlayField::setMonsterColour(int colour) {
    monster->setPicture(ColourTag::monsterPicture(colour));
    monster->setTag(colour);
}

// Rows count from 1, and 8 or more takes the default. The fall time is the same for every row, so
// candies from 2 * H move faster: with H = 700 the monster stands at 100, and they drop 1300 in
// the time the others drop 600.
engine::Vec2 PlayField::entryPointTable(int row) {
    const engine::Size win = engine::Director::instance().winSize();
    const float W = win.width;
    const float H = win.height;
    switch (row) {
        case 1: return {0, 2 * H};
        case 2: return {W, 2 * H};
        case 3: return {W / 2, H};
        case 4: return {W / 4, H};
        case 5: return {W / 2 + W / 4, 2 * H};
        case 6: return {W / 2 + W / 8, H};
        case 7: return {W / 8, H};
        default: return {W / 2 + W / 10, H};
    }
}

// The x is cut to a whole number: a width of 375 gives 187, while the monster itself stands at
// 187.5.
engine::Vec2 PlayField::monsterPoint() {
    const engine::Size win = engine::Director::instance().winSize();
    return {static_cast<float>(static_cast<int>(win.width / 2)), win.height / 7};
}

int PlayField::drawCandyColour() { return static_cast<int>(GameRandom::next() % 3) + 1; }

void PlayField::addMonster(float) {
    const int colour = drawCandyColour();
    auto candy = engine::Sprite::create(ColourTag::candyPicture(colour));
    candy->setTag(colour);

    // A field built with a level below 1 would have no entry point to draw
    // from; the first one is a safe stand-in and keeps the draws in step.
    const long rows = std::max(entryPoints, 1);
    const int row = static_cast<int>(GameRandom::next() % rows) + 1;
    const engine::Vec2 from = entryPointTable(row);
    const engine::Vec2 to = monsterPoint();
    candy->setPosition(from);

    engine::Sprite* raw = addChild(std::move(candy));
    falls.push_back({raw, from, to, fallDuration});
    raw->runAction(engine::Sequence::create(
        engine::MoveTo::create(fallDuration, to),
        engine::CallFunc::create([this](engine::Node* n) { monsterMoveFinished(n); })));
}

void PlayField::monsterMoveFinished(engine::Node* candy) {
    // A candy that is no longer a child of this field is neither scored nor missed.
    if (!candy || candy->parent() != this) return;
    const int colour = candy->tag();
    if (monster->tag() == colour) {
        GameSounds::play(SoundRecipes::catchSound(colour));
        caughtCandy(colour);
        if (colour == ColourTag::Green) {
            animLeft1();
            animRight1();
        } else if (colour == ColourTag::Purple) {
            animLeft2();
            animRight2();
        } else {
            animLeft3();
            animRight3();
        }
        ++score;
        scoreLabel->setText("Score : " + std::to_string(score));
    } else {
        GameSounds::play(SoundRecipes::Miss);
        Buzzer::missed();
        // The bomb shows the candy that got away, not the monster's colour.
        if (colour == ColourTag::Green)
            bomb1();
        else if (colour == ColourTag::Purple)
            bomb2();
        else
            bomb3();
        // This may end the game and ask for another scene, yet the lines below still use the field
        // and the candy, so both have to survive the call.
        missedCandy(colour);
    }
    // The entry goes before the sprite does, since nextArrival reads the position through this
    // pointer.
    std::erase_if(falls, [candy](const Fall& f) { return f.candy == candy; });
    removeChild(candy, true);
}

void PlayField::caughtCandy(int) {}

void PlayField::animLeft1() { playBurst(*this, MonsterAnimation::Left1); }
void PlayField::animLeft2() { playBurst(*this, MonsterAnimation::Left2); }
void PlayField::animLeft3() { playBurst(*this, MonsterAnimation::Left3); }
void PlayField::animRight1() { playBurst(*this, MonsterAnimation::Right1); }
void PlayField::animRight2() { playBurst(*this, MonsterAnimation::Right2); }
void PlayField::animRight3() { playBurst(*this, MonsterAnimation::Right3); }
void PlayField::bomb1() { playBurst(*this, MonsterAnimation::Bomb1); }
void PlayField::bomb2() { playBurst(*this, MonsterAnimation::Bomb2); }
void PlayField::bomb3() { playBurst(*this, MonsterAnimation::Bomb3); }

void PlayField::bombAnimFinished(engine::Node* node) {
    if (node && node->parent() == this) removeChild(node, true);
}

void PlayField::endGame(int mode, void (GameState::*setLastScore)(int), const char* bestKey) {
    // Several candies can end a game within one step; the first ends it.
    if (gameOver) return;
    gameOver = true;
    GameSounds::play(SoundRecipes::GameOver);
    GameState* state = GameState::getInstance();
    (state->*setLastScore)(score);
    storeIfHigher(bestKey, score);
    state->gameFinished({mode, score, startLevel});
    // The game goes to the leaderboard with its recording.
    Leaderboard::instance().gameFinished(mode, score, startLevel);
    // A game can end under a popup that has just paused play; the next screen
    // and the next game must not start frozen (in the background they start
    // when the game comes back).
    auto& director = engine::Director::instance();
    if (director.isPaused() && director.isAnimating()) director.resume();
    auto panel = afterGame ? afterGame() : nullptr;
    if (!panel) {
        engine::logLine("the score panel could not be built; staying on the field");
        return;
    }
    director.replaceScene(std::move(panel));
}

// Gives the candy that will land soonest, or nothing when none is falling. The list is in spawn
// order, which needn't be arrival order once fall times differ.
std::optional<PlayField::Arrival> PlayField::nextArrival() const {
    std::optional<Arrival> next;
    for (const Fall& f : falls) {
        // The move runs at constant speed, so the way still to go tells the
        // time still to go, paused or not.
        const double total = distance(f.from, f.to);
        const double left = distance(f.candy->position(), f.to);
        // A candy with a 3.4 second fall and half its way left gives 1.7 seconds. A path of no
        // length counts as arrived, which avoids dividing by zero.
        const double seconds = total > 0 ? f.duration * (left / total) : 0.0;
        // The strict comparison keeps the earlier spawned candy when two would land together.
        if (!next || seconds < next->secondsLeft) next = Arrival{f.candy, f.candy->tag(), seconds};
    }
    return next;
}
