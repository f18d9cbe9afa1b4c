// The headless game under node links SDL2_mixer.
#include "engine/MixerCalls.h"

#include <SDL.h>

namespace engine {

const MixerCalls* MixerCalls::get(std::string&) {
    // Filled by position, so this order must stay that of MixerCalls' fields.
    static const MixerCalls linked{&Mix_OpenAudio,    &Mix_CloseAudio, &Mix_QuerySpec,
                                   &Mix_AllocateChannels, &Mix_LoadWAV_RW, &Mix_FreeChunk,
                                   &Mix_PlayChannelTimed, &Mix_HaltChannel, &Mix_GroupOldest};
    return &linked;
}

// SDL counts the starts of a subsystem, so each one that succeeds needs its own stopAudio.
bool MixerCalls::startAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void MixerCalls::stopAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

}  // namespace engine
