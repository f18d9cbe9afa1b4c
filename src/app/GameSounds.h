#pragma once
// Sound in the game: which sound goes with which event, and the player's
// choice of sound on or off, kept in the store under "sound_off" (1 = off).
// The choice is a setting, not progress: it is written whenever it changes.
class GameSounds {
public:
    // At start-up, after the store is open: with `device`, opens the audio
    // device and loads the built sounds from the resource root; without, the
    // sounds are only logged (headless). Starts muted when `mute` is set
    // (for this run only) or the stored choice says so.
    static void start(bool device, bool mute);
    // The web page downloads the sounds after its first frame, so that the
    // first picture waits for less: told before start(), start() opens the
    // device without loading, and loadFiles() loads them once they are there.
    static void setFilesComeLater(bool later);
    static void loadFiles();
    // The window opens the device on a thread of its own once its first
    // frame is up, so that the first frame doesn't wait for it: told before
    // start(), start() only takes the stored choice, and openDevice(), done
    // before the first step, opens the device (and loads the sounds as
    // start() would have).
    static void setDeviceOpensLater(bool later);
    static void openDevice();
    // Plays one of the sounds of SoundRecipes by name.
    static void play(const char* name);
    // The M key: sound off if on, on if off; the new choice is stored.
    static void toggleMute();
    // Sets the choice and stores it.
    static void setSoundOn(bool on);
    static bool isSoundOn();
};
