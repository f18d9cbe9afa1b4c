#pragma once
#include <array>
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

// Level selection: twenty Quick Run levels in a four-by-five grid. A level the
// player has not reached yet shows a lock and ignores touches.
class LevelScene : public Screen {
public:
    static constexpr std::string_view kName = "LevelScene";
    std::string_view name() const override { return kName; }

    static constexpr int LevelCount = 20;

    // A new scene holding one LevelScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~LevelScene() override = default;
    bool init() override;

    void levelBtnCallback1(engine::Node* sender);
    void levelBtnCallback2(engine::Node* sender);
    void levelBtnCallback3(engine::Node* sender);
    void levelBtnCallback4(engine::Node* sender);
    void levelBtnCallback5(engine::Node* sender);
    void levelBtnCallback6(engine::Node* sender);
    void levelBtnCallback7(engine::Node* sender);
    void levelBtnCallback8(engine::Node* sender);
    void levelBtnCallback9(engine::Node* sender);
    void levelBtnCallback10(engine::Node* sender);
    void levelBtnCallback11(engine::Node* sender);
    void levelBtnCallback12(engine::Node* sender);
    void levelBtnCallback13(engine::Node* sender);
    void levelBtnCallback14(engine::Node* sender);
    void levelBtnCallback15(engine::Node* sender);
    void levelBtnCallback16(engine::Node* sender);
    void levelBtnCallback17(engine::Node* sender);
    void levelBtnCallback18(engine::Node* sender);
    void levelBtnCallback19(engine::Node* sender);
    void levelBtnCallback20(engine::Node* sender);

protected:
    Factory builtAfreshBy() const override { return &createScene; }

private:
    void startLevel(int level);

    // Index 0 to 19 for levels 1 to 20, filled by the build. Only what ended
    // up in the scene graph is kept; the others are null after the build.
    std::array<engine::ImageButton*, LevelCount> levelButtons{};
    std::array<engine::Label*, LevelCount> levelLabels{};
    std::array<engine::Sprite*, LevelCount> levelLocks{};  // level 1 has none
};
