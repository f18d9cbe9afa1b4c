#pragma once
#include <memory>
#include <string_view>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "screens/InstructionScreen.h"

// The two-colour instructions, shown before Quick Run level 1; continue
// opens the Quick Run play field.
class QuickRunFirstScreen : public InstructionScreen {
public:
    static constexpr std::string_view kName = "QuickRunFirstScreen";
    std::string_view name() const override { return kName; }

    // A new scene holding one QuickRunFirstScreen; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    QuickRunFirstScreen();
    void continueBtnCallback(engine::Node* sender) override;

protected:
    Factory builtAfreshBy() const override { return &createScene; }
};
