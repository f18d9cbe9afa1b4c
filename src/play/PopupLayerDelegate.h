#pragma once
// How the level-complete popup tells its owner that the player pressed
// continue. The popup never owns or deletes its delegate, so there is no
// virtual destructor; the protected one keeps anybody from deleting through
// this type.
class PopupLayerDelegate {
public:
    virtual void clickBtnContinue() = 0;

protected:
    ~PopupLayerDelegate() = default;
};
