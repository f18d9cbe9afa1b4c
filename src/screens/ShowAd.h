#pragma once
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TouchListener.h"

// The watch-video prompt: asks, by the stored mode, whether to watch a video
// to go on. No opens the score panel; yes has nothing to play yet.
class ShowAd : public Screen {
public:
    static constexpr std::string_view kName = "ShowAd";
    std::string_view name() const override { return kName; }

    // A new scene holding one ShowAd; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~ShowAd() override = default;
    void onEnter() override;
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;

    // Puts the question for the stored mode into the label.
    void setLabel();
    void yesBtnCallback(engine::Node* sender);
    void noBtnCallback(engine::Node* sender);

protected:
    Factory builtAfreshBy() const override { return &createScene; }

private:
    engine::Label* questionLabel = nullptr;  // owned by the layer
};
