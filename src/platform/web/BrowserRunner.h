#pragma once
// The game in a web page. main() starts the game on the page's canvas and
// returns; from then on the page drives it through the functions below
// (exported to JavaScript): the browser's animation frames, touches in canvas
// pixels, keys, the page being hidden and shown, and the canvas being resized.
#include "platform/Options.h"

// Starts the game on the canvas; the frame is options.frame. Returns the
// process status for main() when start-up failed, or -1 when the game runs.
int runInBrowser(const Options& options);

extern "C" {
// One animation frame at the page's timestamp, in milliseconds: runs the game
// steps due by then (at most four) and draws. 1 when it drew.
int hm_frame(double timestampMs);
// phase: 0 began, 1 moved, 2 ended, 3 cancelled; x, y in canvas (screen) pixels,
// origin top-left.
void hm_touch(int phase, int id, double x, double y);
// A released key, in the engine's key numbering.
void hm_key(int keyCode);
void hm_background();
void hm_foreground();
// The M key: sound off, or on again (the choice is stored).
void hm_sound_key();
// The sounds' data package has arrived (after the first frame): loads them.
void hm_sounds_arrived();
// 1 while held playing keys stand for a finger (a play field is up, no popup
// over it), 0 on the menus, where the page lifts the keys' touch.
int hm_keys_play();
// The canvas's new size in pixels.
void hm_resize(int width, int height);
// The canvas pixels along each edge that the frame keeps clear of (a notch,
// rounded corners); the background alone is drawn there.
void hm_safe_area(double left, double top, double right, double bottom);
// The page fetches the pictures while the game already runs (their sizes,
// in Module.pictureIndex, are known from the start). The running screen's
// pictures that are not there yet, one path a line: the screen is neither
// stepped nor drawn until they are.
const char* hm_pictures_wanted();
// The fonts are in (Module.fontsComeLater said they would follow the first
// frame): input no longer waits for them.
void hm_fonts_arrived();
// Every picture and font is in.
void hm_files_complete();
// 1 when the last frame waited for files (and so stepped and drew nothing).
int hm_waiting();
// 1 once the game runs on the canvas (start-up went well).
int hm_running();
// A snapshot of the screen, as the headless driver's 'snapshot' writes it.
const char* hm_snapshot();
}
