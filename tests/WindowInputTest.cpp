// Desktop input as the game sees it: mouse and fingers as touches in frame
// pixels, keys as the game's numbers, and the window's lifecycle as the
// application's; and held keys, which play on the play fields and touch
// nothing elsewhere, for the window and the page alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameApp.h"
#include "app/GameState.h"
#include "app/Screen.h"
#include "engine/Director.h"
#include "engine/KeyCode.h"
#include "engine/View.h"
#include "platform/GameInput.h"
#include "platform/HeldKeys.h"
#include "platform/native/SdlInput.h"
#include "play/GamePlayScene.h"
#include "play/PlayField.h"
#include "screens/MainMenuScene.h"
#include "screens/SceneRegistry.h"
#include "screens/ScoresMainPlay.h"
#include "support/FakeHost.h"
#include "support/GameFixture.h"

namespace {

using engine::TouchPhase;

std::string touchText(TouchPhase phase, int id, engine::Vec2 p) {
    static const char* names[] = {"began", "moved", "ended", "cancelled"};
    return std::string(names[static_cast<int>(phase)]) + " " + std::to_string(id) + " " +
           std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
}

class Recorder : public InputSink {
public:
    std::vector<std::string> log;

    void touch(TouchPhase phase, int id, engine::Vec2 p) override { log.push_back(touchText(phase, id, p)); }
    void keyDown(int code) override { log.push_back("down " + std::to_string(code)); }
    void keyUp(int code) override { log.push_back("up " + std::to_string(code)); }
    void enterBackground() override { log.push_back("background"); }
    void enterForeground() override { log.push_back("foreground"); }
    void resized() override { log.push_back("resized"); }
    void closeRequested() override { log.push_back("close"); }
};

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event keyEvent(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

class WindowInput : public ::testing::Test {
protected:
    // A high-density window: 400 x 300 window coordinates, 800 x 600 pixels.
    void SetUp() override { input.setSizes(400, 300, 800, 600); }
    void feed(std::initializer_list<SDL_Event> events) {
        for (const auto& e : events) input.handle(e);
    }
    Recorder sink;
    SdlInput input{sink};
};

TEST_F(WindowInput, LeftButtonIsTouchZeroInDrawablePixels) {
    feed({mouseMotion(10, 10),  // not held: no touch
          mouseButton(SDL_MOUSEBUTTONDOWN, 100, 50), mouseMotion(150, 60), mouseMotion(150, 60),
          mouseButton(SDL_MOUSEBUTTONUP, 390, 299), mouseMotion(200, 200),
          mouseButton(SDL_MOUSEBUTTONUP, 1, 1)});  // already up
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 200,100", "moved 0 300,120",
                                                  "ended 0 780,598"}));
}

TEST_F(WindowInput, OtherButtonsAndMadeUpEventsAreIgnored) {
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT),
          mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          mouseMotion(20, 20, SDL_TOUCH_MOUSEID),
          mouseButton(SDL_MOUSEBUTTONUP, 20, 20, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          mouseButton(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT),
          // and the fingers SDL makes up from the mouse when asked to
          finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),
          finger(SDL_FINGERUP, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)});
    EXPECT_TRUE(sink.log.empty());

    // A touch goes through once, as a finger, even with its made-up mouse.
    feed({finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f),
          mouseButton(SDL_MOUSEBUTTONDOWN, 100, 150, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERUP, 7, 0.25f, 0.5f),
          mouseButton(SDL_MOUSEBUTTONUP, 100, 150, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 200,300", "ended 0 200,300"}));
}

TEST_F(WindowInput, PositionsOutsideTheWindowStayOnTheFrame) {
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), mouseMotion(-50, 900),
          mouseButton(SDL_MOUSEBUTTONUP, 5000, -3), finger(SDL_FINGERDOWN, 1, 1.5f, -0.2f)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 20,20", "moved 0 0,599",
                                                  "ended 0 799,0", "began 0 799,0"}));
}

TEST_F(WindowInput, FingersGetSmallIdsThatAreReused) {
    const SDL_FingerID a = 0x7fff0001, b = 42, c = 9;
    feed({finger(SDL_FINGERDOWN, a, 0.5f, 0.5f), finger(SDL_FINGERDOWN, b, 0.1f, 0.2f),
          finger(SDL_FINGERMOTION, b, 0.2f, 0.2f), finger(SDL_FINGERUP, a, 0.5f, 0.5f),
          finger(SDL_FINGERDOWN, c, 0.75f, 0.25f),  // takes the freed 0
          finger(SDL_FINGERMOTION, 1234, 0.3f, 0.3f),  // never went down
          finger(SDL_FINGERUP, 1234, 0.3f, 0.3f)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 400,300", "began 1 80,120",
                                                  "moved 1 160,120", "ended 0 400,300",
                                                  "began 0 600,150"}));
}

TEST_F(WindowInput, MouseAndFingersNeverShareAnId) {
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f),
          mouseButton(SDL_MOUSEBUTTONUP, 10, 10), finger(SDL_FINGERDOWN, 6, 0.5f, 0.5f),
          mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10)});  // touch 0 is a finger now
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 20,20", "began 1 400,300",
                                                  "ended 0 20,20", "began 0 400,300"}));
}

TEST_F(WindowInput, KeysArriveDownAndUpAsTheGamesNumbers) {
    namespace K = engine::KeyCode;
    const struct {
        SDL_Keycode sym;
        int code;
    } table[] = {
        {SDLK_ESCAPE, K::Back},   {SDLK_BACKSPACE, K::Backspace}, {SDLK_LEFT, K::Left},
        {SDLK_RIGHT, K::Right},   {SDLK_UP, K::Up},               {SDLK_DOWN, K::Down},
        {SDLK_RETURN, K::Enter},  {SDLK_KP_ENTER, K::Enter},      {SDLK_MENU, K::Menu},
        {SDLK_APPLICATION, K::Menu}, {SDLK_AUDIOPLAY, K::Play},   {SDLK_a, DesktopKey::A},
        {SDLK_d, DesktopKey::D},  {SDLK_m, DesktopKey::M},        {SDLK_SPACE, K::None},
        {SDLK_F1, K::None},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(SDL_GetKeyName(row.sym));
        sink.log.clear();
        SDL_Event repeat = keyEvent(SDL_KEYDOWN, row.sym);
        repeat.key.repeat = 1;
        feed({keyEvent(SDL_KEYDOWN, row.sym), repeat, keyEvent(SDL_KEYUP, row.sym)});
        if (row.code == K::None)
            EXPECT_TRUE(sink.log.empty());
        else
            EXPECT_EQ(sink.log, (std::vector<std::string>{"down " + std::to_string(row.code),
                                                          "up " + std::to_string(row.code)}));
    }
}

// The keyboard's finger: held on one half of the screen, low down; the later
// of two held keys wins until it is let go; only while keys play.
TEST(HeldKeysTest, TheNewestHeldKeyHoldsTheFingerWhileKeysPlay) {
    namespace K = engine::KeyCode;
    std::vector<std::string> log;
    HeldKeys keys([&](TouchPhase phase, int id, engine::Vec2 p) { log.push_back(touchText(phase, id, p)); });
    const engine::Size screen{800, 600};
    keys.press(K::Left, true, screen);
    keys.press(K::Left, true, screen);        // a second press of a held key: nothing
    keys.press(DesktopKey::D, true, screen);  // the later key takes the touch over
    keys.press(K::Right, true, screen);       // the same half: nothing moves
    EXPECT_FALSE(keys.press(K::Up, true, screen));
    keys.release(K::Right, true, screen);
    keys.release(DesktopKey::D, true, screen);  // back to Left
    keys.refresh(false, screen);                // play stops under the key
    keys.refresh(true, screen);                 // and comes back
    keys.release(K::Left, true, screen);
    EXPECT_EQ(log, (std::vector<std::string>{"began 11 200,510", "ended 11 200,510", "began 11 600,510",
                                             "ended 11 600,510", "began 11 200,510", "ended 11 200,510",
                                             "began 11 200,510", "ended 11 200,510"}));

    // Held where keys don't play: nothing until they do; let go with the
    // screen, nothing comes back.
    log.clear();
    keys.press(DesktopKey::A, false, screen);
    EXPECT_TRUE(log.empty());
    keys.refresh(true, {100, 100});
    keys.letGo(TouchPhase::Cancelled);
    keys.refresh(true, screen);
    EXPECT_EQ(log, (std::vector<std::string>{"began 11 25,85", "cancelled 11 25,85"}));
}

// Through the game's input: M is sound, the phone keys reach the screens when
// let go, and a trip to the background lets held keys go.
TEST(GameInputTest, KeysOfAKeyboard) {
    namespace K = engine::KeyCode;
    struct Seen : InputObserver {
        std::vector<std::string> log;
        void touch(TouchPhase phase, int id, engine::Vec2 p) override { log.push_back(touchText(phase, id, p)); }
        void key(int code) override { log.push_back("key " + std::to_string(code)); }
        void sound(bool on) override { log.push_back(on ? "sound on" : "sound off"); }
        void background() override { log.push_back("background"); }
    } seen;
    testing_support::setUpGame({800, 600});
    testing_support::runScene(SceneRegistry::find("ClassicPlay")());
    GameInput& input = GameInput::instance();
    input.addObserver(seen);
    input.keyDown(K::Left);
    input.keyUp(K::Left);
    input.keyDown(DesktopKey::M);
    input.keyUp(DesktopKey::M);
    input.keyDown(DesktopKey::M);
    input.keyDown(DesktopKey::A);
    input.background();
    input.keyUp(DesktopKey::A);
    input.removeObserver(seen);
    testing_support::tearDownGame();
    EXPECT_EQ(seen.log, (std::vector<std::string>{"began 11 200,510", "ended 11 200,510", "key 26", "sound off",
                                                  "sound on", "began 11 200,510", "cancelled 11 200,510",
                                                  "background"}));
}

TEST_F(WindowInput, BackgroundAndForegroundOncePerTransition) {
    feed({windowEvent(SDL_WINDOWEVENT_SHOWN),  // the window's first appearance
          windowEvent(SDL_WINDOWEVENT_RESTORED),  // un-maximised
          windowEvent(SDL_WINDOWEVENT_MINIMIZED), windowEvent(SDL_WINDOWEVENT_HIDDEN),
          plain(SDL_APP_WILLENTERBACKGROUND), windowEvent(SDL_WINDOWEVENT_SHOWN),
          windowEvent(SDL_WINDOWEVENT_RESTORED), plain(SDL_APP_WILLENTERFOREGROUND),
          windowEvent(SDL_WINDOWEVENT_HIDDEN), windowEvent(SDL_WINDOWEVENT_RESTORED),
          plain(SDL_APP_WILLENTERBACKGROUND), plain(SDL_APP_WILLENTERFOREGROUND)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"background", "foreground", "background",
                                                  "foreground", "background", "foreground"}));
}

TEST_F(WindowInput, HeldTouchesAreCancelledWhenTheGameLeaves) {
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100), mouseMotion(120, 100),
          finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), windowEvent(SDL_WINDOWEVENT_MINIMIZED),
          mouseButton(SDL_MOUSEBUTTONUP, 120, 100), finger(SDL_FINGERUP, 3, 0.5f, 0.5f)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 200,200", "moved 0 240,200",
                                                  "began 1 400,300", "cancelled 0 240,200",
                                                  "cancelled 1 400,300", "background"}));
}

TEST_F(WindowInput, CloseAndResizeAreHandedOn) {
    feed({windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), plain(SDL_QUIT),
          windowEvent(SDL_WINDOWEVENT_MOVED)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"resized", "close"}));
}

TEST_F(WindowInput, NewSizesScaleLaterEventsAndZeroSizesAreIgnored) {
    input.setSizes(1000, 500, 1000, 500);
    input.setSizes(0, 0, 0, 0);  // mid-minimise on some desktops
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 50), finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f)});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0 100,50", "began 1 500,250"}));
}

// The window's way into the game, as the window runs it.
class GameSink : public InputSink {
public:
    void touch(TouchPhase phase, int id, engine::Vec2 p) override { GameInput::instance().touch(phase, id, p); }
    void keyDown(int key) override { GameInput::instance().keyDown(key); }
    void keyUp(int key) override { GameInput::instance().keyUp(key); }
    void enterBackground() override { GameInput::instance().background(); }
    void enterForeground() override { GameInput::instance().foreground(); }
    void resized() override {}
    void closeRequested() override {}
};

// The window minimised while the mouse button holds Play down, or a finger
// rests on a play field: once restored, the button is up and the next click
// opens what it should, and the monster is green.
class WindowTrip : public testing_support::GameTest {
protected:
    void SetUp() override {
        testing_support::GameTest::SetUp();
        input.setSizes(960, 640, 960, 640);
    }
    engine::Vec2 pixelOf(const char* picture) {
        engine::ImageButton* b = testing_support::button(picture);
        EXPECT_NE(b, nullptr) << picture;
        return b ? engine::Director::instance().view()->designToScreen(b->worldPosition()) : engine::Vec2{};
    }
    void trip() {
        input.handle(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
        testing_support::steps(2);
        input.handle(windowEvent(SDL_WINDOWEVENT_RESTORED));
        testing_support::steps(1);
    }
    GameApp app{&MainMenuScene::createScene};
    GameSink sink;
    SdlInput input{sink};
};

TEST_F(WindowTrip, AMouseButtonOrFingerHeldThroughMinimisingLeavesTheGameAnswering) {
    testing_support::runScene(SceneRegistry::find("MainMenuScene")());
    const engine::Vec2 play = pixelOf("play.png");
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, static_cast<int>(play.x), static_cast<int>(play.y)));
    testing_support::steps(1);
    ASSERT_TRUE(testing_support::button("play.png")->isSelected());
    trip();
    EXPECT_FALSE(testing_support::button("play.png")->isSelected());
    input.handle(mouseButton(SDL_MOUSEBUTTONUP, static_cast<int>(play.x), static_cast<int>(play.y)));
    const engine::Vec2 scores = pixelOf("scores.png");
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, static_cast<int>(scores.x), static_cast<int>(scores.y)));
    testing_support::steps(1);
    input.handle(mouseButton(SDL_MOUSEBUTTONUP, static_cast<int>(scores.x), static_cast<int>(scores.y)));
    testing_support::steps(1);
    EXPECT_NE(testing_support::screen<ScoresMainPlay>(), nullptr);

    testing_support::runScene(SceneRegistry::find("ClassicPlay")());
    auto* field = testing_support::screen<PlayField>();
    ASSERT_NE(field, nullptr);
    input.handle(finger(SDL_FINGERDOWN, 7, 0.9f, 0.5f));
    testing_support::steps(1);
    ASSERT_EQ(field->monster->tag(), ColourTag::Orange);
    trip();
    EXPECT_EQ(field->monster->tag(), ColourTag::Green);
}

class KeyboardPlay : public testing_support::GameTest {
protected:
    void frame(int width, int height) {
        testing_support::tearDownGame();
        testing_support::setUpGame({static_cast<float>(width), static_cast<float>(height)});
        input.setSizes(width, height, width, height);
    }
    void open(std::string_view name) { testing_support::runScene(SceneRegistry::find(name)()); }
    // Steps as the window runs them, asking before each whether keys play.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            GameInput::instance().beforeStep();
            testing_support::steps(1);
        }
    }
    void hold(SDL_Keycode key) { input.handle(keyEvent(SDL_KEYDOWN, key)); }
    void release(SDL_Keycode key) { input.handle(keyEvent(SDL_KEYUP, key)); }
    static std::string_view running() {
        auto* scene = engine::Director::instance().runningScene();
        auto* screen =
            scene && !scene->children().empty() ? dynamic_cast<Screen*>(scene->children()[0]) : nullptr;
        return screen ? screen->name() : "";
    }

    GameSink sink;
    SdlInput input{sink};
    void SetUp() override {
        testing_support::GameTest::SetUp();
        input.setSizes(960, 640, 960, 640);
    }
};

// On a menu a held key is no finger: it neither asks for an advertisement
// beside the main menu's buttons nor presses a button anywhere, on a
// landscape or a portrait screen.
TEST_F(KeyboardPlay, HeldKeysTouchNothingOnMenus) {
    for (auto [width, height] : {std::pair{960, 640}, std::pair{720, 1280}}) {
        frame(width, height);
        for (std::string_view name : {"MainMenuScene", "MainPlayScene", "LevelScene", "FirstScreen",
                                      "QuickRunFirstScreen", "GameOverPanel", "ScoresMainPlay",
                                      "LeaderBoardMainPlay", "ShowAd"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(width) + "x" + std::to_string(height));
            testing_support::FakeHost host;
            open(name);
            for (SDL_Keycode key : {SDLK_LEFT, SDLK_d}) {
                hold(key);
                run(30);
                release(key);
                run(2);
            }
            EXPECT_EQ(host.showCalls(), 0);
            EXPECT_EQ(running(), name);
        }
    }
}

// On a play field the keys hold a finger; it lifts when the field stops
// playing under the key (the level-complete popup, or another screen) and
// comes back with play while the key is still held.
TEST_F(KeyboardPlay, HeldKeysPlayOnPlayFieldsOnly) {
    open("ClassicPlay");
    auto* field = testing_support::screen<PlayField>();
    hold(SDLK_LEFT);
    run(1);
    EXPECT_EQ(field->monster->tag(), ColourTag::Purple);
    hold(SDLK_d);
    run(1);
    EXPECT_EQ(field->monster->tag(), ColourTag::Orange);
    release(SDLK_d);
    release(SDLK_LEFT);
    run(1);
    EXPECT_EQ(field->monster->tag(), ColourTag::Green);

    GameState::getInstance()->setLevel(1);  // Quick Run's first: any touch is purple
    testing_support::runScene(GamePlayScene::createScene());
    auto* quick = testing_support::screen<GamePlayScene>();
    hold(SDLK_LEFT);
    run(1);
    EXPECT_EQ(quick->monster->tag(), ColourTag::Purple);
    quick->greenCaught = 20;  // the level's goal: the popup comes up
    run(30);
    ASSERT_NE(quick->popup, nullptr);
    EXPECT_EQ(quick->monster->tag(), ColourTag::Green);
    testing_support::tapButton(quick->popup->continueButton()->normalPicture());
    run(1);
    EXPECT_EQ(quick->popup, nullptr);
    EXPECT_EQ(quick->monster->tag(), ColourTag::Purple);

    // The field gives way to a menu under the held key: the menu asks for
    // no advertisement.
    testing_support::FakeHost host;
    open("MainMenuScene");
    run(30);
    release(SDLK_LEFT);
    run(2);
    EXPECT_EQ(host.showCalls(), 0);
    EXPECT_EQ(running(), "MainMenuScene");
}

}  // namespace
