/*
 * Checks the player's live mute state, not the store, before calling the host.
 */
#include "app/Buzzer.h"

#include "app/AdmobHelper.h"
#include "app/GameSounds.h"
#include "engine/HostBridge.h"

void Buzzer::missed() {
    if (!GameSounds::isSoundOn()) return;
    engine::HostBridge::callStaticVoidMethod(AdmobHelper::AppActivityClassName, "buzz");
}
