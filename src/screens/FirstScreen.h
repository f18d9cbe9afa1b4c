#pragma once
#include <memory>
#include <string_view>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "screens/InstructionScreen.h"

// The three-colour instructions, shown before Classic; continue opens the
// play field of the stored mode.
class FirstScreen : public InstructionScreen {
public:
    static constexpr std::string_view kName = "FirstScreen";
    std::string_view name() const override { return kName; }

    // A new scene holding one FirstScreen; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    FirstScreen();
    void continueBtnCallback(engine::Node* sender) override;

protected:
    Factory builtAfreshBy() const override { return &createScene; }
};
