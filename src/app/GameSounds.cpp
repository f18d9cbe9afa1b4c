/*
 * Passes the game's sound events to the engine's sound player and keeps the on/off choice in step
 * between player and store. Two flags, read during start-up, let the device opening and the file
 * loading each happen later than start().
 */
#include "app/GameSounds.h"

#include <string>

#include "app/SoundRecipes.h"
#include "engine/ImageButton.h"
#include "engine/Resources.h"
#include "engine/SoundPlayer.h"
#include "engine/Store.h"
#include "replay/StoredKeys.h"

namespace {

bool filesComeLater = false;
bool deviceOpensLater = false;

engine::SoundPlayer::Files soundFiles() {
    // Joined by hand: std::filesystem's paths would bring their kilobytes of
    // code to the page for this one join.
    std::string folder = engine::Resources::instance().rootDirectory();
    // An empty root gets no slash, which would make the path absolute; "res" and "res/" both
    // become "res/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += SoundRecipes::folder();
    engine::SoundPlayer::Files files;
    for (const SoundRecipes::Entry& entry : SoundRecipes::all())
        files.emplace_back(entry.name, folder + "/" + entry.name + ".wav");
    return files;
}

}  // namespace

void GameSounds::start(bool device, bool mute) {
    auto& player = engine::SoundPlayer::instance();
    engine::ImageButton::setPressSound(SoundRecipes::Button);
    const bool storedOff = engine::Store::instance().getInteger(StoredKeys::SoundOff) != 0;
    player.setMuted(mute || storedOff);
    // The press sound and mute state are already set here, so they hold even when no device is
    // opened.
    if (!device || deviceOpensLater) return;
    openDevice();
}

void GameSounds::setDeviceOpensLater(bool later) { deviceOpensLater = later; }

void GameSounds::openDevice() {
    // The flag is read when the device opens, which may be after start().
    engine::SoundPlayer::instance().openDevice(filesComeLater ? engine::SoundPlayer::Files{} : soundFiles());
}

void GameSounds::setFilesComeLater(bool later) { filesComeLater = later; }

void GameSounds::loadFiles() { engine::SoundPlayer::instance().loadFiles(soundFiles()); }

void GameSounds::play(const char* name) { engine::SoundPlayer::instance().play(name); }

// Goes by the player's state, not the store: after a start with `mute` and a stored 0, the first
// toggle unmutes and writes 0 again.
void GameSounds::toggleMute() { setSoundOn(!isSoundOn()); }

void GameSounds::setSoundOn(bool on) {
    engine::SoundPlayer::instance().setMuted(!on);
    engine::Store::instance().setInteger(StoredKeys::SoundOff, on ? 0 : 1);
}

bool GameSounds::isSoundOn() { return !engine::SoundPlayer::instance().isMuted(); }
