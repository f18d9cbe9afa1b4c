#pragma once
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The score panel: the last and the best score of the mode held in the game
// state, and the way back to the main menu. It only reads.
class GameOverPanel : public Screen {
public:
    static constexpr std::string_view kName = "GameOverPanel";
    std::string_view name() const override { return kName; }

    // A new scene holding one GameOverPanel; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~GameOverPanel() override = default;
    bool init() override;

    void mainmenuBtnCallback(engine::Node* sender);
};
