#pragma once
// A short buzz of the phone on a miss, where the host has a vibrator: the
// host activity's static buzz() ("()V"), reached through the host bridge as
// the advertisement is. The sound-off setting (the M key, --mute) silences it
// too; a host without the method goes without.
class Buzzer {
public:
    static void missed();
};
