#pragma once
#include <memory>

#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TouchListener.h"

// The three-colour instructions, shown before Classic; continue opens the
// play field of the stored mode.
class FirstScreen : public engine::Layer {
public:
    // A new scene holding one FirstScreen; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~FirstScreen() override = default;
    void onEnter() override;
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onKeyReleased(int keyCode) override;

    void continueBtnCallback(engine::Node* sender);

private:
    engine::Label* instructionLabel = nullptr;  // owned by the layer
};
