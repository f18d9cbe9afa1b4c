#pragma once
// The calls of a mixer that the sound player makes, as a table that each
// build fills its own way: SDL2_mixer loaded when the device first opens
// natively (native/MixerCalls.cpp), the browser's own mixer in the page
// (web/browser/MixerCalls.cpp), SDL2_mixer linked into the headless game
// under node (web/node/MixerCalls.cpp).
#include <SDL_mixer.h>

#include <string>

namespace engine {

struct MixerCalls {
    decltype(&Mix_OpenAudio) openAudio = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_QuerySpec) querySpec = nullptr;
    decltype(&Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&Mix_LoadWAV_RW) loadWavRw = nullptr;
    decltype(&Mix_FreeChunk) freeChunk = nullptr;
    decltype(&Mix_PlayChannelTimed) playChannelTimed = nullptr;
    decltype(&Mix_HaltChannel) haltChannel = nullptr;
    decltype(&Mix_GroupOldest) groupOldest = nullptr;

    // Null, with the reason in `error`, when the mixer can't be had.
    static const MixerCalls* get(std::string& error);
    // SDL's audio, under SDL2_mixer (the page's mixer has none: true, and
    // nothing to stop).
    static bool startAudio();
    static void stopAudio();
};

}  // namespace engine
