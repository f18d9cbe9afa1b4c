#include "engine/MixerCalls.h"

#include <SDL.h>

#include "engine/native/SharedLibrary.h"

namespace engine {

// SDL2_mixer, and the sixteen libraries it brings for music the game never
// plays (MIDI synthesis, trackers, codecs), is loaded when the device first
// opens, not with the process: loading them took 7 ms of every start-up, and
// the window opens the device on a thread of its own once its first frame
// is up.
const MixerCalls* MixerCalls::get(std::string& error) {
    return SharedLibrary::loadOnce<MixerCalls>(
        "libSDL2_mixer-2.0.so.0",
        [](SharedLibrary& library, MixerCalls& m) {
            return library.find("Mix_OpenAudio", m.openAudio) && library.find("Mix_CloseAudio", m.closeAudio) &&
                   library.find("Mix_QuerySpec", m.querySpec) &&
                   library.find("Mix_AllocateChannels", m.allocateChannels) &&
                   library.find("Mix_LoadWAV_RW", m.loadWavRw) && library.find("Mix_FreeChunk", m.freeChunk) &&
                   library.find("Mix_PlayChannelTimed", m.playChannelTimed) &&
                   library.find("Mix_HaltChannel", m.haltChannel) &&
                   library.find("Mix_GroupOldest", m.groupOldest);
        },
        error);
}

bool MixerCalls::startAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void MixerCalls::stopAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

}  // namespace engine
