#pragma once
// Casual: Classic's speed, with three lives shown as icons; the fourth miss
// ends the game.
#include <memory>
#include <string_view>

#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "play/PlayField.h"

class CasualPlay : public PlayField {
public:
    static constexpr std::string_view kName = "CasualPlay";
    std::string_view name() const override { return kName; }

    // A new scene holding one CasualPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~CasualPlay() override;
    bool init() override;

    int lives = 3;
    // Right to left; each miss hides the rightmost still shown.
    engine::Sprite* lifeIcon1 = nullptr;
    engine::Sprite* lifeIcon2 = nullptr;
    engine::Sprite* lifeIcon3 = nullptr;

protected:
    void missedCandy(int colour) override;
    void placeForShape() override;
};
