// The page plays its sounds through the browser's own mixer (PageMixer) and
// never starts SDL's audio. SDL_Init and SDL_Quit still name SDL's audio
// set-up, which would bring SDL's audio drivers, its converters and their
// JavaScript before the page's first frame; these two stand in for it in the
// page's WebAssembly only (this folder). Should anything in the page ever
// reach for more of SDL's audio, its link fails on the name given twice.
#include <SDL.h>

extern "C" {

int SDL_AudioInit(const char*) { return SDL_SetError("the page has no SDL audio: its sounds play in the browser"); }

void SDL_AudioQuit() {}

}  // extern "C"
