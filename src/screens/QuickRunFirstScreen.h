#pragma once
#include <memory>

#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TouchListener.h"

// The two-colour instructions, shown before Quick Run level 1; continue
// opens the Quick Run play field.
class QuickRunFirstScreen : public engine::Layer {
public:
    // A new scene holding one QuickRunFirstScreen; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~QuickRunFirstScreen() override = default;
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
