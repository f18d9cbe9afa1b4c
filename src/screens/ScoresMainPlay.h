#pragma once
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The score picker: the mode buttons of mode selection, each opening the
// score panel of its mode.
class ScoresMainPlay : public Screen {
public:
    static constexpr std::string_view kName = "ScoresMainPlay";
    std::string_view name() const override { return kName; }

    // A new scene holding one ScoresMainPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~ScoresMainPlay() override = default;
    bool init() override;

    void quickBtnCallback(engine::Node* sender);
    void classicBtnCallback(engine::Node* sender);
    void casualBtnCallback(engine::Node* sender);

protected:
    Factory builtAfreshBy() const override { return &createScene; }
};
