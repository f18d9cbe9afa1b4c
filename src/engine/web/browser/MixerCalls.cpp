// The page has the browser's mixer (PageMixer) and no SDL audio: neither
// SDL's audio nor SDL2_mixer comes before the page's first frame.
#include "engine/MixerCalls.h"

#include "engine/web/PageMixer.h"

namespace engine {

const MixerCalls* MixerCalls::get(std::string&) {
    using Page = web::PageMixer;
    static const MixerCalls page{&Page::openAudio,    &Page::closeAudio, &Page::querySpec,
                                 &Page::allocateChannels, &Page::loadWavRw, &Page::freeChunk,
                                 &Page::playChannelTimed, &Page::haltChannel, &Page::groupOldest};
    return &page;
}

bool MixerCalls::startAudio() { return true; }

void MixerCalls::stopAudio() {}

}  // namespace engine
