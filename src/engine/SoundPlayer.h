#pragma once
// Short sound effects by name. The game says which files go by which names;
// playing one starts it at once on a free channel, alongside whatever else is
// sounding, and never waits for the audio device.
//
// Without a device (headless, a machine without sound, a device that fails to
// open) the game plays on silently; a failure is said once on stderr. Either
// way every sound asked for while not muted goes into a log, which the
// snapshot reads, so tests see the sounds that a player would hear.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class SoundPlayer {
public:
    static SoundPlayer& instance();

    // The name and file of every sound the game plays.
    using Files = std::vector<std::pair<std::string, std::string>>;

    // Opens the audio device and loads every file into memory, so that
    // playing never reads a disk. False when there is no sound to be had
    // (said on stderr); the player then only keeps its log.
    bool openDevice(const Files& files);
    // Loads files into the open device, replacing sounds of the same names:
    // for sounds that arrive after the device opened. Without a device it
    // does nothing.
    void loadFiles(const Files& files);
    // Stops every sound and lets the device go.
    void closeDevice();
    bool hasDevice() const;

    // Sample frames per device buffer. A sound started now goes into the
    // next buffer SDL's audio thread mixes, so the buffer is the delay the
    // game adds between a catch and its sound: 512 at 44.1 kHz is 11.6 ms,
    // within what a phone game wants. The mixing runs on that thread, so a
    // slow frame of the game never leaves the device without samples.
    static constexpr int kBufferFrames = 512;
    // How long one buffer plays at the device's rate; 0 without a device.
    double bufferMilliseconds() const;

    // Starts the named sound, unless muted. A name without a file is only
    // logged.
    void play(const std::string& name);
    // Muting also silences the sounds still playing.
    void setMuted(bool muted);
    bool isMuted() const;

    // The names played since the last call, oldest first. Only the newest
    // kLogLimit are kept between two calls.
    std::vector<std::string> takeLog();
    static constexpr std::size_t kLogLimit = 1000;

private:
    SoundPlayer();
    ~SoundPlayer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
