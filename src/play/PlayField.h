#pragma once
// What the three play fields share: the background, the monster standing at
// the bottom centre, the score, the candies that the spawn timer drops from the
// entry points, catching and missing them, and the fire and bomb bursts that
// show it. Each mode derives from this and adds its own rules: how a touch
// sets the colour, which colours fall, and what a miss costs.
//
// The state is public on purpose: the built-in player and the tests look at it
// (and the tests steer it) the way a player would look at the screen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameState.h"
#include "app/Screen.h"
#include "engine/Geometry.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TouchListener.h"

class PlayField : public Screen {
public:
    PlayField();
    ~PlayField() override;

    void onEnter() override;
    bool playsWithKeys() const override { return true; }
    // Classic and Casual: left half purple, right half orange, and a touch
    // exactly on the centre line green.
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    // A cancelled touch ends as a lifted one does.
    void onTouchCancelled(const engine::Touch& touch) override;

    // The spawn timer's call-back: one candy of a random colour from one of
    // the first `entryPoints` entry points, falling to the monster in
    // `fallDuration` seconds.
    void addMonster(float dt);
    // A candy's fall has ended: caught if the monster shows its colour now.
    void monsterMoveFinished(engine::Node* candy);

    // The bursts, each playing on this layer beside or over the monster.
    void animLeft1();
    void animLeft2();
    void animLeft3();
    void animRight1();
    void animRight2();
    void animRight3();
    void bomb1();
    void bomb2();
    void bomb3();
    void bombAnimFinished(engine::Node* node);

    // The monster's picture and tag always change together.
    void setMonsterColour(int colour);

    // Entry points 1 to 8 in window coordinates; any higher row is row 8.
    static engine::Vec2 entryPointTable(int row);
    // Where every fall ends: the monster's centre, x cut to a whole unit.
    static engine::Vec2 monsterPoint();

    struct Arrival {
        engine::Node* candy;
        int colour;
        double secondsLeft;  // of running (unpaused) play
    };
    // The falling candy that reaches the monster first, if any.
    std::optional<Arrival> nextArrival() const;
    std::size_t fallingCandyCount() const { return falls.size(); }
    // Tells play fields apart even when one is built where an old one was.
    std::uint64_t serial() const { return serialNumber; }

    // What replaces a field whose game has ended: the screens name it (the
    // score panel) when the program starts, since the fields lie below them.
    // Without it a finished game stays on its field.
    using AfterGame = std::unique_ptr<engine::Scene> (*)();
    static void setAfterGame(AfterGame next);

    engine::Sprite* monster = nullptr;
    engine::Label* scoreLabel = nullptr;
    int score = 0;
    float spawnInterval = 1.0f;
    int entryPoints = 2;
    float fallDuration = 3.4f;
    int startLevel = 1;  // the Quick Run level this field started at

protected:
    // Nodes 1 to 3 of every field: background, monster, score label.
    void addFieldNodes();
    // Turned or resized, a field keeps its game: the monster and the
    // candies' roads stand in the design area, which every shape shows; only
    // the labels, bars and icons that hang from the visible area's top move.
    // Each mode places what it adds after the score label.
    bool placesItselfAgain() const override { return true; }
    void placeForShape() override;
    // A label in the fields' one style: Arial, centred, hanging from the top,
    // in the text green.
    static std::unique_ptr<engine::Label> makeLabel(const std::string& text, float size);

    // The colour of a new candy; draws once from GameRandom.
    virtual int drawCandyColour();
    // A catch, before the fire and the score: Quick Run counts colours.
    virtual void caughtCandy(int colour);
    // A miss, after the bomb: what it costs depends on the mode.
    virtual void missedCandy(int colour) = 0;

    // The end of a game of this mode: the last score goes into the game
    // state, then the stored best is raised if lower, and the game counts as
    // finished; then the screen set by setAfterGame (the score panel)
    // replaces the field. Only the first call
    // of a game does anything.
    void endGame(int mode, void (GameState::*setLastScore)(int), const char* bestKey);
    bool isGameOver() const { return gameOver; }

private:
    struct Fall {
        engine::Node* candy;
        engine::Vec2 from;
        engine::Vec2 to;
        float duration;
    };
    std::vector<Fall> falls;
    bool gameOver = false;
    std::uint64_t serialNumber;
};
