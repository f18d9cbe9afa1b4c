#pragma once
// ALSA, under SDL's audio on Linux, prints its own lines on stderr while SDL
// looks for a device ("ALSA lib confmisc.c:855:(parse_card) cannot find card
// '0'", eight of them on a machine without a sound card), before the engine
// can say in one line that there is no sound. quiet() sends them nowhere,
// unless ALSA's own debug variable LIBASOUND_DEBUG is set (not empty, not 0).
namespace engine {

class AlsaMessages {
public:
    // Before SDL's audio starts; again does nothing. Where there is no ALSA
    // library it does nothing either, nor in the web build
    // (web/AlsaMessages.cpp).
    static void quiet();
    // How many messages went nowhere so far.
    static int dropped();
};

}  // namespace engine
