#pragma once
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// Mode selection: Quick Run, Classic and Casual, each opening the screen
// with which its mode begins.
class MainPlayScene : public Screen {
public:
    static constexpr std::string_view kName = "MainPlayScene";
    std::string_view name() const override { return kName; }

    // A new scene holding one MainPlayScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~MainPlayScene() override = default;
    bool init() override;

    void quickBtnCallback(engine::Node* sender);
    void classicBtnCallback(engine::Node* sender);
    void casualBtnCallback(engine::Node* sender);

protected:
    Factory builtAfreshBy() const override { return &createScene; }
};
