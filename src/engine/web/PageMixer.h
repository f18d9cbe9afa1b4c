#pragma once
// The page's sound: the browser's own mixer (Web Audio) behind calls of
// SDL2_mixer's forms, for SoundPlayer's table. The browser decodes the WAV
// files and mixes the playing sounds on its audio thread, so the page's
// WebAssembly carries neither SDL's audio nor SDL2_mixer, and a slow frame
// never leaves the sound without samples.
//
// The browser lets a page's sound start only after a gesture on it: the
// first touch, click or key anywhere resumes it (listeners kept for the
// page's life, as a phone may suspend it again). A sound asked while its file
// is still being decoded starts as soon as it is decoded.
#include <SDL.h>

struct Mix_Chunk;

namespace engine::web {

class PageMixer {
public:
    // -1 (the reason in SDL_GetError) when the browser has no Web Audio.
    static int openAudio(int frequency, Uint16 format, int channels, int chunkSize);
    static void closeAudio();
    // The rate the browser mixes at; 0 while closed.
    static int querySpec(int* frequency, Uint16* format, int* channels);
    static int allocateChannels(int count);
    // The whole of `source` handed to the browser to decode; `source` is
    // closed when `freeSource` is set, as SDL2_mixer does.
    static Mix_Chunk* loadWavRw(SDL_RWops* source, int freeSource);
    static void freeChunk(Mix_Chunk* chunk);
    // `loops` and `ticks` as SDL2_mixer's; the game plays each sound once.
    static int playChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks);
    static int haltChannel(int channel);
    // The channel whose sound started first, of those playing; -1 when none.
    static int groupOldest(int tag);
};

}  // namespace engine::web
