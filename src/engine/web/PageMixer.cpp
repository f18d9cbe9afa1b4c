#include "engine/web/PageMixer.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

namespace {

// Module.pageMixer: the browser's audio context, the decoded sounds by
// handle (1, 2, ...; a sound's buffer is null while it is being decoded) and
// the channels, each with the sound playing on it (or waiting for its
// buffer) and when that started.
EM_JS(int, mixerOpen, (), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var mixer = Module.pageMixer;
    if (!mixer) {
        mixer = Module.pageMixer = {context: new Context(), chunks: [null], channels: [], started: 0, resuming: false};
        // A gesture lets the page's sound start. A sound asked in the
        // moment between the gesture and the browser's consent starts with
        // it; one asked with no gesture at all is never heard (rather than
        // all at once at the next one).
        var resume = function() {
            if (mixer.context.state === 'running' || mixer.resuming) return;
            mixer.resuming = true;
            mixer.context.resume().catch(function() {}).then(function() { mixer.resuming = false; });
        };
        ['pointerdown', 'pointerup', 'touchend', 'mousedown', 'click', 'keydown'].forEach(function(name) {
            document.addEventListener(name, resume, true);
        });
        mixer.stop = function(c) {
            c.waiting = null;
            var source = c.source;
            c.source = null;
            if (source) source.stop();
        };
        mixer.start = function(c, chunk) {
            c.waiting = null;
            if (mixer.context.state !== 'running' && !mixer.resuming) return;
            var source = mixer.context.createBufferSource();
            source.buffer = chunk.buffer;
            source.connect(mixer.context.destination);
            source.onended = function() { if (c.source === source) c.source = null; };
            c.source = source;
            mixer.started += 1;
            source.start();
        };
    }
    mixer.open = true;
    return mixer.context.sampleRate | 0;
});

EM_JS(void, mixerClose, (), {
    var mixer = Module.pageMixer;
    if (!mixer) return;
    mixer.channels.forEach(mixer.stop);
    mixer.open = false;
});

EM_JS(int, mixerRate, (), {
    var mixer = Module.pageMixer;
    return mixer && mixer.open ? mixer.context.sampleRate | 0 : 0;
});

EM_JS(void, mixerChannels, (int count), {
    var mixer = Module.pageMixer;
    while (mixer.channels.length > count) mixer.stop(mixer.channels.pop());
    while (mixer.channels.length < count) mixer.channels.push({source: null, waiting: null, startedAt: 0});
});

// A copy of `size` bytes at `data`, for the browser to decode; its handle.
EM_JS(int, mixerDecode, (const void* data, int size), {
    var mixer = Module.pageMixer;
    var handle = mixer.chunks.length;
    var chunk = {buffer: null};
    mixer.chunks.push(chunk);
    var waitingFor = function() {
        return mixer.channels.filter(function(c) { return c.waiting === chunk; });
    };
    var decoded = function(buffer) {
        chunk.buffer = buffer;
        waitingFor().forEach(function(c) { mixer.start(c, chunk); });
    };
    var failed = function(e) {
        console.warn('huemunch: a sound could not be decoded: ' + (e && e.message || e));
        if (mixer.chunks[handle] === chunk) mixer.chunks[handle] = null;
        waitingFor().forEach(mixer.stop);
    };
    var done = false;
    var once = function(f) { return function(v) { if (!done) { done = true; f(v); } }; };
    var promise = mixer.context.decodeAudioData(HEAPU8.slice(data, data + size).buffer, once(decoded), once(failed));
    if (promise && promise.catch) promise.catch(once(failed));
    return handle;
});

EM_JS(void, mixerFree, (int handle), {
    var mixer = Module.pageMixer;
    if (!mixer || handle <= 0 || handle >= mixer.chunks.length) return;
    var chunk = mixer.chunks[handle];
    mixer.chunks[handle] = null;
    mixer.channels.forEach(function(c) { if (chunk && c.waiting === chunk) mixer.stop(c); });
});

// Plays `handle` on `channel` (-1: the first free one), stopping what plays
// there; the channel, or -1 when every one is busy or the sound is gone.
EM_JS(int, mixerPlay, (int channel, int handle), {
    var mixer = Module.pageMixer;
    var chunk = mixer && mixer.open ? mixer.chunks[handle] : null;
    if (!chunk) return -1;
    if (channel < 0) channel = mixer.channels.findIndex(function(c) { return !c.source && !c.waiting; });
    var c = mixer.channels[channel];
    if (!c) return -1;
    mixer.stop(c);
    c.startedAt = performance.now();
    c.waiting = chunk;
    if (chunk.buffer) mixer.start(c, chunk);
    return channel;
});

EM_JS(void, mixerHalt, (int channel), {
    var mixer = Module.pageMixer;
    if (!mixer) return;
    mixer.channels.forEach(function(c, at) { if (channel < 0 || at === channel) mixer.stop(c); });
});

EM_JS(int, mixerOldest, (), {
    var mixer = Module.pageMixer;
    var oldest = -1;
    if (!mixer) return oldest;
    mixer.channels.forEach(function(c, at) {
        if ((c.source || c.waiting) && (oldest < 0 || c.startedAt < mixer.channels[oldest].startedAt)) oldest = at;
    });
    return oldest;
});

Mix_Chunk* asChunk(int handle) { return reinterpret_cast<Mix_Chunk*>(static_cast<std::intptr_t>(handle)); }

int handleOf(Mix_Chunk* chunk) { return static_cast<int>(reinterpret_cast<std::intptr_t>(chunk)); }

}  // namespace

namespace engine::web {

int PageMixer::openAudio(int, Uint16, int, int) {
    if (mixerOpen() > 0) return 0;
    SDL_SetError("the browser has no Web Audio");
    return -1;
}

void PageMixer::closeAudio() { mixerClose(); }

int PageMixer::querySpec(int* frequency, Uint16* format, int* channels) {
    const int rate = mixerRate();
    if (frequency) *frequency = rate;
    if (format) *format = AUDIO_F32SYS;
    if (channels) *channels = 2;
    return rate > 0 ? 1 : 0;
}

int PageMixer::allocateChannels(int count) {
    if (count >= 0) mixerChannels(count);
    return count;
}

Mix_Chunk* PageMixer::loadWavRw(SDL_RWops* source, int freeSource) {
    if (!source) return nullptr;  // SDL_RWFromFile said why
    std::vector<unsigned char> bytes;
    const Sint64 size = SDL_RWsize(source);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(SDL_RWread(source, bytes.data(), 1, bytes.size()));
    }
    if (freeSource) SDL_RWclose(source);
    if (bytes.empty()) {
        SDL_SetError("an empty sound file");
        return nullptr;
    }
    return asChunk(mixerDecode(bytes.data(), static_cast<int>(bytes.size())));
}

void PageMixer::freeChunk(Mix_Chunk* chunk) { mixerFree(handleOf(chunk)); }

int PageMixer::playChannelTimed(int channel, Mix_Chunk* chunk, int, int) {
    const int playing = mixerPlay(channel, handleOf(chunk));
    if (playing < 0) SDL_SetError("No free channels available");
    return playing;
}

int PageMixer::haltChannel(int channel) {
    mixerHalt(channel);
    return 0;
}

int PageMixer::groupOldest(int) { return mixerOldest(); }

}  // namespace engine::web
