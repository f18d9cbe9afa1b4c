#pragma once
// The popup between two Quick Run levels: the next level's goal over the
// background, and a continue button that hands control back to the play field.
#include <memory>
#include <string_view>
#include <string>

#include "app/Screen.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/TouchListener.h"
#include "play/PopupLayerDelegate.h"

class PopupLayer : public Screen {
public:
    static constexpr std::string_view kName = "PopupLayer";
    std::string_view name() const override { return kName; }
    bool keepsPlayPaused() const override { return true; }

    // A laid-out popup, not yet attached; null if its build fails.
    static std::unique_ptr<PopupLayer> create();

    ~PopupLayer() override = default;
    void onEnter() override;
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;

    void setDelegate(PopupLayerDelegate* delegate);
    void setLabel(std::string text);
    void continueBtnCallback(engine::Node* sender);

    // The continue button, for the built-in player that presses it.
    engine::ImageButton* continueButton() const { return continueBtn; }

    PopupLayerDelegate* delegate = nullptr;  // not owned
    engine::Label* goalLabel = nullptr;      // a child of the popup

private:
    engine::ImageButton* continueBtn = nullptr;  // inside the popup's menu
};
