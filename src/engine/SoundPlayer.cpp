/*
 * Plays short effects from chunks held in memory by name, calling the mixer through a MixerCalls
 * table. One Impl holds all the state, and its mix pointer doubles as the sign that a device is
 * open: openDevice sets it once the mixer has opened, closeDevice clears it, and the methods
 * between check it before touching the mixer. Without it play still fills the log that takeLog
 * empties.
 */
#include "engine/SoundPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <deque>
#include <map>
#include <string>

#include "engine/AlsaMessages.h"
#include "engine/Log.h"
#include "engine/MixerCalls.h"

namespace engine {

namespace {

// Enough for every candy of a busy moment, the bursts and a button at once.
constexpr int kChannels = 16;
constexpr int kRate = 44100;

// The one line for a machine without sound, with SDL's reason; where ALSA
// said more on the way, how to see it.
void sayNoSound(const char* reason) {
    if (AlsaMessages::dropped() > 0) {
        logLine("no sound (%s); playing on without it (LIBASOUND_DEBUG=1 shows ALSA's own messages)", reason);
    } else {
        logLine("no sound (%s); playing on without it", reason);
    }
}

}  // namespace

struct SoundPlayer::Impl {
    bool audioInit = false;
    bool muted = false;
    // Set exactly while chunks may hold entries, since freeChunks calls through it without a
    // check; closeDevice therefore frees them before clearing it.
    const MixerCalls* mix = nullptr;  // the mixer, while the device is open
    std::map<std::string, Mix_Chunk*> chunks;
    std::deque<std::string> log;

    void freeChunks() {
        for (auto& [name, chunk] : chunks) mix->freeChunk(chunk);
        chunks.clear();
    }
};

SoundPlayer& SoundPlayer::instance() {
    static SoundPlayer player;
    return player;
}

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}

SoundPlayer::~SoundPlayer() { closeDevice(); }

bool SoundPlayer::openDevice(const Files& files) {
    Impl& d = *impl_;
    // Opening again starts afresh: the old chunks go back through the mixer that loaded them.
    if (d.mix) closeDevice();
    AlsaMessages::quiet();
    if (!MixerCalls::startAudio()) {
        sayNoSound(SDL_GetError());
        return false;
    }
    d.audioInit = true;
    std::string error;
    const MixerCalls* mix = MixerCalls::get(error);
    if (!mix || mix->openAudio(kRate, MIX_DEFAULT_FORMAT, 2, kBufferFrames) != 0) {
        // Without a mixer the reason comes from MixerCalls::get; with one, from the failed
        // openAudio.
        sayNoSound(mix ? Mix_GetError() : error.c_str());
        MixerCalls::stopAudio();
        d.audioInit = false;
        return false;
    }
    d.mix = mix;
    mix->allocateChannels(kChannels);
    loadFiles(files);
    return true;
}

void SoundPlayer::loadFiles(const Files& files) {
    Impl& d = *impl_;
    if (!d.mix) return;
    std::string missing;
    for (const auto& [name, path] : files) {
        Mix_Chunk* chunk = d.mix->loadWavRw(SDL_RWFromFile(path.c_str(), "rb"), 1);
        if (!chunk) {
            // Only the first failure is kept, with its reason read at once, before a later load
            // can overwrite the mixer's error.
            if (missing.empty()) missing = path + " (" + Mix_GetError() + ")";
            continue;
        }
        // Reached only after the new file has loaded, so a failed load leaves the old sound under
        // that name in place.
        if (auto old = d.chunks.find(name); old != d.chunks.end()) d.mix->freeChunk(old->second);
        d.chunks[name] = chunk;
    }
    if (!missing.empty())
        logLine("some sounds could not be loaded, first %s", missing.c_str());
}

void SoundPlayer::closeDevice() {
    Impl& d = *impl_;
    if (d.mix) {
        // Undoes openDevice in reverse: channels stop before their chunks are freed, and the mixer
        // closes before the audio it runs on. A second call finds both flags cleared and does
        // nothing.
        d.mix->haltChannel(-1);
        d.freeChunks();
        d.mix->closeAudio();
        d.mix = nullptr;
    }
    if (d.audioInit) {
        MixerCalls::stopAudio();
        d.audioInit = false;
    }
}

bool SoundPlayer::hasDevice() const { return impl_->mix != nullptr; }

double SoundPlayer::bufferMilliseconds() const {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!impl_->mix || impl_->mix->querySpec(&rate, &format, &channels) == 0 || rate <= 0) return 0.0;
    // At 48000 Hz, for example, 1000 * 512 / 48000 gives about 10.7 ms.
    return 1000.0 * kBufferFrames / rate;
}

void SoundPlayer::play(const std::string& name) {
    Impl& d = *impl_;
    if (d.muted) return;
    d.log.push_back(name);
    // The 1001st name pushes out the oldest, leaving 1000.
    if (d.log.size() > kLogLimit) d.log.pop_front();
    if (!d.mix) return;
    auto it = d.chunks.find(name);
    if (it == d.chunks.end()) return;
    // With every channel busy the oldest sound gives way: the newest event
    // is the one the player is looking at.
    if (d.mix->playChannelTimed(-1, it->second, 0, -1) < 0) {
        const int oldest = d.mix->groupOldest(-1);
        if (oldest >= 0) d.mix->playChannelTimed(oldest, it->second, 0, -1);
    }
}

void SoundPlayer::setMuted(bool muted) {
    impl_->muted = muted;
    // Halted sounds don't resume on unmuting; the chunks stay loaded for the next play.
    if (muted && impl_->mix) impl_->mix->haltChannel(-1);
}

bool SoundPlayer::isMuted() const { return impl_->muted; }

std::vector<std::string> SoundPlayer::takeLog() {
    std::vector<std::string> out(impl_->log.begin(), impl_->log.end());
    impl_->log.clear();
    return out;
}

}  // namespace engine
