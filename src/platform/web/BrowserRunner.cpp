#include "platform/web/BrowserRunner.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/GameApp.h"
#include "app/GameSounds.h"
#include "app/Leaderboard.h"
#include "engine/Director.h"
#include "engine/ImageButton.h"
#include "engine/KeyCode.h"
#include "engine/Menu.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "engine/web/PageText.h"
#include "platform/GameInput.h"
#include "platform/HeldKeys.h"
#include "platform/Session.h"
#include "platform/Snapshot.h"
#include "platform/StepAccumulator.h"

namespace {

using engine::Director;

// Everything the page's calls work on, made once by runInBrowser.
struct Page {
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<engine::Renderer> renderer;
    StepAccumulator clock{Director::kStep, StepAccumulator::kMaxStepsPerFrame};
    double lastTimestamp = -1.0;
    bool drawnOnce = false;
    // Until the fonts are in, input waits for them: a screen that a touch
    // opens lays its labels out by their letters. (A screen's pictures have
    // their sizes from the start, and it waits for their pixels itself.)
    bool fontsIn = true;
    // All but a tap on a button whose screen draws no letters, as the build
    // found by tapping each: screen name -> those buttons' pictures.
    std::map<std::string, std::set<std::string>> noTextTaps;
    // Every file is in: nothing can be pending any more.
    bool filesComplete = false;
    bool waiting = false;  // the last frame waited for files
    // The screen last drawn. While a new one waits for its pictures the player
    // still sees this one, so a finger put down then is not for the new one:
    // it and the rest of its touch are dropped.
    const engine::Scene* shown = nullptr;
    std::set<int> unseenFingers;
    std::string snapshot;
    std::string wanted;
};

Page* page = nullptr;

// "?renderer=software" on the page: SDL's software renderer, which draws the
// same pixels as the headless screenshots.
EM_JS(int, pageWantsSoftware, (), {
    return (typeof Module !== 'undefined' && Module.softwareRenderer) ? 1 : 0;
});

// The pictures that the page fetches while the game runs, and their sizes:
// Module.pictureIndex, [{path: "sd/play.png", width, height}, ...].
EM_JS(int, pageExpectedCount, (), {
    var index = (typeof Module !== 'undefined' && Module.pictureIndex) || [];
    return index.length;
});
EM_JS(void, pageExpected, (int i, char* path, int pathSize, int* size), {
    var e = Module.pictureIndex[i];
    stringToUTF8(String(e.path), path, pathSize);
    HEAP32[size >> 2] = e.width | 0;
    HEAP32[(size >> 2) + 1] = e.height | 0;
});

// Whether the page fetches the fonts only after the first frame.
EM_JS(int, pageFontsComeLater, (), {
    return (typeof Module !== 'undefined' && Module.fontsComeLater) ? 1 : 0;
});

// The buttons whose taps open no text (Module.noTextTaps, {"MainMenuScene":
// ["play.png", ...]}), as lines "screen picture", kept for takePageText.
EM_JS(void, pageNoTextTaps, (), {
    var taps = (typeof Module !== 'undefined' && Module.noTextTaps) || {};
    var lines = [];
    for (var screen in taps)
        for (var i = 0; i < taps[screen].length; ++i) lines.push(screen + ' ' + taps[screen][i]);
    Module.hmText = lines.join('\n');
});

// The picture folder the page loaded (Module.pictureFolder), kept for takePageText.
EM_JS(void, pagePictureFolder, (), {
    Module.hmText = (typeof Module !== 'undefined' && Module.pictureFolder) || "";
});

// The safe area's insets in canvas pixels: Module.safeInsets, {left, top, right, bottom}.
EM_JS(void, pageSafeInsets, (float* out), {
    var s = (typeof Module !== 'undefined' && Module.safeInsets) || {};
    HEAPF32[out >> 2] = +s.left || 0;
    HEAPF32[(out >> 2) + 1] = +s.top || 0;
    HEAPF32[(out >> 2) + 2] = +s.right || 0;
    HEAPF32[(out >> 2) + 3] = +s.bottom || 0;
});

void expectPageFiles() {
    auto& resources = engine::Resources::instance();
    const int count = pageExpectedCount();
    for (int i = 0; i < count; ++i) {
        char path[256] = {};
        int size[2] = {0, 0};
        pageExpected(i, path, sizeof path, size);
        resources.expectPicture(path, size[0], size[1]);
    }
}

void pictures(const engine::Node& node, std::vector<std::string>& names) {
    node.addPictures(names);
    for (const engine::Node* child : node.children()) pictures(*child, names);
}

// The running screen's pictures (none before the first screen).
std::vector<engine::Picture*> screenPictures() {
    std::vector<engine::Picture*> found;
    const engine::Scene* scene = Director::instance().runningScene();
    if (!scene) return found;
    std::vector<std::string> names;
    pictures(*scene, names);
    for (const std::string& name : names)
        if (engine::Picture* picture = engine::Resources::instance().picture(name)) found.push_back(picture);
    return found;
}

// The running screen's pictures whose files have not arrived yet.
std::vector<engine::Picture*> pendingPictures() {
    std::vector<engine::Picture*> pending;
    for (engine::Picture* picture : screenPictures())
        if (engine::Resources::instance().isPending(*picture)) pending.push_back(picture);
    return pending;
}

void buttonsAt(const engine::Node& node, engine::Vec2 at, std::vector<const engine::ImageButton*>& out) {
    if (const auto* menu = dynamic_cast<const engine::Menu*>(&node))
        if (const engine::ImageButton* button = menu->buttonAt(at)) out.push_back(button);
    for (const engine::Node* child : node.children()) buttonsAt(*child, at, out);
}

// Whether the input queued now can go on before the fonts: no key, and each
// touch that begins does so on a button known to open no text (one that
// starts elsewhere might reach anything).
bool opensNoText(const Page& p) {
    Director& director = Director::instance();
    const engine::Scene* scene = director.runningScene();
    const auto taps = p.noTextTaps.find(Snapshot::runningScreen());
    if (!scene || taps == p.noTextTaps.end() || director.hasQueuedKey()) return false;
    for (engine::Vec2 at : director.queuedTouchStarts()) {
        std::vector<const engine::ImageButton*> under;
        buttonsAt(*scene, at, under);
        if (under.empty()) return false;
        for (const engine::ImageButton* button : under)
            if (!taps->second.count(button->normalPicture())) return false;
    }
    return true;
}

// A screen is not stepped or drawn before its pictures are there, so it never
// shows with holes, and the time spent waiting is not game time.
bool waitsForFiles(const Page& p) {
    if (p.filesComplete) return false;
    if (!p.fontsIn && Director::instance().hasQueuedInput() && !opensNoText(p)) return true;
    return !pendingPictures().empty();
}

// "screen picture" lines into p.noTextTaps.
void readNoTextTaps(Page& p, const std::string& lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) p.noTextTaps[line.substr(0, space)].insert(line.substr(space + 1));
        start = end + 1;
    }
}

SDL_Renderer* makeRenderer(SDL_Window* window) {
    if (!pageWantsSoftware()) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) return r;
        std::fprintf(stderr, "huemunch: no WebGL (%s); drawing in software\n", SDL_GetError());
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

int runInBrowser(const Options& options) {
    // The page handles touches, the mouse, keys and visibility itself (see
    // page/input.mjs and page/host.mjs); SDL's own listeners on the canvas would count them twice.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#sdl-keys");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "huemunch: can't start SDL's video: %s\n", SDL_GetError());
        return 1;
    }
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERDOWN,
                        SDL_FINGERUP, SDL_FINGERMOTION, SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT})
        SDL_EventState(type, SDL_IGNORE);

    const int width = static_cast<int>(options.frame.width);
    const int height = static_cast<int>(options.frame.height);
    auto* p = new Page;
    p->window = SDL_CreateWindow("Hue Munch", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (!p->window) {
        std::fprintf(stderr, "huemunch: can't use the canvas: %s\n", SDL_GetError());
        delete p;
        return 1;
    }
    p->sdl = makeRenderer(p->window);
    if (!p->sdl) {
        std::fprintf(stderr, "huemunch: can't draw on the canvas: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        delete p;
        return 1;
    }

    // The canvas is the engine's view, so start-up fits the design area to it
    // and picks the pictures for its height.
    Director& director = Director::instance();
    director.setView(std::make_unique<engine::View>(
        "Hue Munch", engine::Size{static_cast<float>(width), static_cast<float>(height)}));
    float insets[4] = {};
    pageSafeInsets(insets);
    director.view()->setSafeInsets({insets[0], insets[1], insets[2], insets[3]});
    // Start-up takes the pictures the page has: the same rule chose them,
    // unless offline only another folder could be had.
    pagePictureFolder();
    GameApp::usePictureFolder(engine::web::takePageText());
    expectPageFiles();
    p->filesComplete = pageExpectedCount() == 0;
    p->fontsIn = !pageFontsComeLater();
    pageNoTextTaps();
    readNoTextTaps(*p, engine::web::takePageText());
    GameSounds::setFilesComeLater(true);  // the page fetches them after the first frame
    if (!startGame(options)) return 1;
    engine::View* view = director.view();
    if (!view) {
        std::fprintf(stderr, "huemunch: the game started without a view\n");
        return 1;
    }
    p->renderer = std::make_unique<engine::Renderer>(p->sdl, *view);
    page = p;
    return -1;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int hm_frame(double timestampMs) {
    if (!page) return 0;
    Director& director = Director::instance();
    // SDL still queues window events of its own; nothing in them is ours.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    pumpScores();
    const double seconds = page->lastTimestamp < 0.0 ? 0.0 : (timestampMs - page->lastTimestamp) / 1000.0;
    page->lastTimestamp = timestampMs;
    const int steps = page->clock.advance(seconds);
    bool waiting = waitsForFiles(*page);
    for (int i = 0; i < steps && !director.isEnding() && !waiting; ++i) {
        stepGame();
        waiting = waitsForFiles(*page);
    }
    if (director.isEnding()) return 0;
    page->waiting = waiting;
    if (waiting) {
        page->lastTimestamp = -1.0;
        page->drawnOnce = false;
        return 0;
    }
    if (director.isAnimating() && (steps > 0 || !page->drawnOnce)) {
        page->renderer->drawScene(director.runningScene());
        SDL_RenderPresent(page->sdl);
        page->drawnOnce = true;
        page->shown = director.runningScene();
        return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE void hm_touch(int phase, int id, double x, double y) {
    if (!page || phase < 0 || phase > 3 || id < 0) return;
    const auto touchPhase = static_cast<engine::TouchPhase>(phase);
    if (touchPhase == engine::TouchPhase::Began) {
        if (Director::instance().runningScene() != page->shown) {
            page->unseenFingers.insert(id);
            return;
        }
        page->unseenFingers.erase(id);
    } else if (page->unseenFingers.count(id)) {
        if (touchPhase != engine::TouchPhase::Moved) page->unseenFingers.erase(id);
        return;
    }
    GameInput& input = GameInput::instance();
    input.touch(touchPhase, id, input.onScreen({static_cast<float>(x), static_cast<float>(y)}));
}

// A key of the page's keyboard, by the numbers of hm_key_codes; repeats are
// the page's to drop.
EMSCRIPTEN_KEEPALIVE void hm_key_down(int key) {
    if (page) GameInput::instance().keyDown(key);
}

EMSCRIPTEN_KEEPALIVE void hm_key_up(int key) {
    if (page) GameInput::instance().keyUp(key);
}

// A phone key pressed and let go (the host app's Back).
EMSCRIPTEN_KEEPALIVE void hm_key(int keyCode) {
    if (page) GameInput::instance().key(keyCode);
}

// The page's keyboard lost focus: keys let go meanwhile are never heard of.
EMSCRIPTEN_KEEPALIVE void hm_keys_lost() {
    if (page) GameInput::instance().keyUpAll();
}

EMSCRIPTEN_KEEPALIVE void hm_background() {
    if (page) GameInput::instance().background();
}

EMSCRIPTEN_KEEPALIVE void hm_foreground() {
    if (!page) return;
    GameInput::instance().foreground();
    // The time spent hidden is not game time.
    page->lastTimestamp = -1.0;
}

EMSCRIPTEN_KEEPALIVE void hm_resize(int width, int height) {
    if (!page || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(page->window, width, height);
    // The resource folder stays the one start-up chose; only the fit of the
    // design area to the canvas changes.
    GameInput::instance().resize({static_cast<float>(width), static_cast<float>(height)});
    page->drawnOnce = false;  // draw the refitted picture at the next frame
}

// The browser's names of the keys the game knows (KeyboardEvent.code, and
// .key where a keyboard has no code for it) and the game's number for each.
EMSCRIPTEN_KEEPALIVE const char* hm_key_codes() {
    namespace K = engine::KeyCode;
    static std::string json;
    if (json.empty()) {
        const std::pair<const char*, int> keys[] = {
            {"Escape", K::Back},          {"Backspace", K::Backspace}, {"ArrowLeft", K::Left},
            {"ArrowRight", K::Right},     {"ArrowUp", K::Up},          {"ArrowDown", K::Down},
            {"Enter", K::Enter},          {"NumpadEnter", K::Enter},   {"ContextMenu", K::Menu},
            {"MediaPlayPause", K::Play},  {"MediaPlay", K::Play},      {"KeyA", DesktopKey::A},
            {"KeyD", DesktopKey::D},      {"KeyM", DesktopKey::M},
        };
        for (const auto& [name, code] : keys)
            json += (json.empty() ? "{" : ", ") + Snapshot::quote(name) + ": " + std::to_string(code);
        json += ", \"back\": " + std::to_string(K::Back) + "}";
    }
    return json.c_str();
}

// The numbers of hm_touch's phases.
EMSCRIPTEN_KEEPALIVE const char* hm_touch_phases() {
    static const std::string json = "{\"began\": " + std::to_string(static_cast<int>(engine::TouchPhase::Began)) +
                                    ", \"moved\": " + std::to_string(static_cast<int>(engine::TouchPhase::Moved)) +
                                    ", \"ended\": " + std::to_string(static_cast<int>(engine::TouchPhase::Ended)) +
                                    ", \"cancelled\": " +
                                    std::to_string(static_cast<int>(engine::TouchPhase::Cancelled)) + "}";
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE void hm_sounds_arrived() {
    if (page) GameSounds::loadFiles();
}

EMSCRIPTEN_KEEPALIVE const char* hm_pictures_wanted() {
    static std::string none;
    if (!page) return none.c_str();
    page->wanted.clear();
    for (const engine::Picture* picture : pendingPictures()) {
        if (page->wanted.find(picture->path + "\n") != std::string::npos) continue;
        page->wanted += picture->path + "\n";
    }
    return page->wanted.c_str();
}

EMSCRIPTEN_KEEPALIVE int hm_waiting() { return page && page->waiting ? 1 : 0; }

// A picture file has arrived. While the running screen waits, those of its
// pictures that it brings in are decoded now, each as it comes, rather than
// all in the one frame that draws them first. (Pictures already drawn keep
// their pixels in the renderer's textures, not here: they stay as they are.)
EMSCRIPTEN_KEEPALIVE void hm_picture_arrived() {
    if (!page || !page->waiting) return;
    auto& resources = engine::Resources::instance();
    for (engine::Picture* picture : screenPictures())
        if (picture->pending && !resources.isPending(*picture)) resources.surface(*picture);
}

EMSCRIPTEN_KEEPALIVE void hm_fonts_arrived() {
    if (page) page->fontsIn = true;
}

EMSCRIPTEN_KEEPALIVE void hm_files_complete() {
    if (page) page->filesComplete = page->fontsIn = true;
}

EMSCRIPTEN_KEEPALIVE void hm_safe_area(double left, double top, double right, double bottom) {
    if (!page) return;
    // Through the input's door, so that the game's recording holds it.
    GameInput::instance().safeInsets({static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                                      static_cast<float>(bottom)});
    page->drawnOnce = false;
}

EMSCRIPTEN_KEEPALIVE int hm_running() { return page ? 1 : 0; }

// The running screen's name ("" before there is one): the page fetches the
// pictures of the screens nearest to it first.
EMSCRIPTEN_KEEPALIVE const char* hm_screen() {
    static std::string name;
    name = page ? Snapshot::runningScreen() : "";
    return name.c_str();
}

// The connection may be back (the page's `online`, or the page shown again):
// queued games go out now.
EMSCRIPTEN_KEEPALIVE void hm_scores_retry() {
    if (page) Leaderboard::instance().retryNow();
}

EMSCRIPTEN_KEEPALIVE const char* hm_snapshot() {
    static std::string empty = "{}";
    if (!page) return empty.c_str();
    page->snapshot = Snapshot::capture();
    return page->snapshot.c_str();
}

}  // extern "C"
