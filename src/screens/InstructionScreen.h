#pragma once
// The two instruction screens, built alike: a paragraph of green text over
// the background and a continue button. Touches beside the button are
// claimed and ignored. Each screen says its own text and decides where
// continue goes.
#include "app/Screen.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/TouchListener.h"

class InstructionScreen : public Screen {
public:
    ~InstructionScreen() override = default;
    void onEnter() override;
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;

    virtual void continueBtnCallback(engine::Node* sender) = 0;

protected:
    // `text` is shown exactly as written, spacing included.
    explicit InstructionScreen(const char* text) : text_(text) {}

private:
    const char* text_;
    engine::Label* instructionLabel = nullptr;  // owned by the layer
};
