#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The score panel: the last and the best score of the mode held in the game
// state, and the way back to the main menu. It only reads.
class GameOverPanel : public engine::Layer {
public:
    // A new scene holding one GameOverPanel; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~GameOverPanel() override = default;
    bool init() override;
    void onKeyReleased(int keyCode) override;

    void mainmenuBtnCallback(engine::Node* sender);
};
