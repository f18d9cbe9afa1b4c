#pragma once
// The Quick Run play field: twenty levels with catch goals, candies that fall
// faster from level to level, and an energy bar that each miss drains. A met
// goal pauses play under the level-complete popup.
#include <memory>
#include <string_view>
#include <string>

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/ProgressBar.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TouchListener.h"
#include "play/PlayField.h"
#include "play/PopupLayer.h"
#include "play/PopupLayerDelegate.h"

class GamePlayScene : public PlayField, public PopupLayerDelegate {
public:
    static constexpr std::string_view kName = "GamePlayScene";
    std::string_view name() const override { return kName; }

    // A new scene holding one GamePlayScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    GamePlayScene();
    ~GamePlayScene() override;
    bool init() override;
    // Levels 1 to 5 know only purple: any touch gives it. From level 6 the
    // half decides, and a touch exactly on the centre line changes nothing.
    bool onTouchBegan(const engine::Touch& touch) override;
    void clickBtnContinue() override;

    // The speed values and the energy of a run, from its start level.
    void setGameValues();
    // True when `level`'s goal is met; the popup then shows the next goal.
    bool isLevelCompleted(int level);
    // The level timer's call-back: level-ups and the end of the run.
    void updateGameLevel(float dt);
    void showPopup();
    // Re-arms both timers with the current intervals. Nothing calls it: a run
    // keeps its start level's spawn interval to the end.
    void continueBtnCallback(engine::Node* sender);

    PopupLayer* popup = nullptr;  // the popup shown last; a child of the field
    int level;
    int energy = 100;
    engine::ProgressBar* energyBar = nullptr;  // null when "bar.png" can't be made
    engine::Label* levelLabel = nullptr;
    engine::Label* greenCountLabel = nullptr;
    engine::Label* purpleCountLabel = nullptr;
    engine::Label* orangeCountLabel = nullptr;
    int greenCaught = 0;
    int purpleCaught = 0;
    int orangeCaught = 0;

protected:
    // The popup to show; null when it can't be built.
    virtual std::unique_ptr<PopupLayer> buildPopup();
    int drawCandyColour() override;
    void caughtCandy(int colour) override;
    void missedCandy(int colour) override;
    // The level label, the energy bar and the counters move with the visible
    // area's top, the counters clear of the level label.
    void placeForShape() override;

private:
    void armTimers();
    // How far left the counters move to stay clear of the level label.
    float counterShift(double rightmostDivisor, float g, double lowestY, double highestY) const;
    engine::Sprite* candyIcons_[3] = {};  // green, purple, orange, beside their counts
};
