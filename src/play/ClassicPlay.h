#pragma once
// Classic: one speed for the whole game, and the first miss ends it.
#include <memory>
#include <string_view>

#include "engine/Scene.h"
#include "play/PlayField.h"

class ClassicPlay : public PlayField {
public:
    static constexpr std::string_view kName = "ClassicPlay";
    std::string_view name() const override { return kName; }

    // A new scene holding one ClassicPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~ClassicPlay() override;
    bool init() override;

protected:
    void missedCandy(int colour) override;
};
