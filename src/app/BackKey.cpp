#include "app/BackKey.h"

#include "app/AdmobHelper.h"
#include "engine/Director.h"
#include "engine/KeyCode.h"
#include "engine/Process.h"

void applyBackKeyRule(int keyCode) {
    if (keyCode != engine::KeyCode::Backspace && keyCode != engine::KeyCode::Back) return;
    AdmobHelper::hideAd();
    engine::Director::instance().end();
    // The end request only takes effect at the next frame; leaving now keeps
    // the screen from reacting to anything else.
    engine::exitProcess(0);
}
