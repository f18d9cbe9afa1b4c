#pragma once
// What every menu and panel around play has in common: the background, image
// buttons whose pressed picture is the normal one, a menu at the origin so that
// a button's position is its centre in window coordinates, the button column
// right of the middle, the green text colour, and leaving for the next screen.
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

namespace ScreenFrame {

// Titles, instructions and scores; the level numbers stay white.
inline constexpr engine::Color3 TextColour{41, 152, 85};

// The window size every screen lays itself out in (480 x 320).
engine::Size windowSize();

// x of the button column: five ninths of the width, worked out in double and
// kept as a float so that every screen lands on the same unit.
float columnX(engine::Size win);
// The same for buttons `width` wide, drawn in just far enough to keep the
// whole button on screen where the visible area ends sooner (a portrait
// phone shows only the middle 180 units across, to x 330).
float columnX(engine::Size win, float width);

// x of a button `width` wide in a row centred on the window, `a` button
// widths from the middle, the outer ones `outermost` widths out: where the
// visible area is too narrow for the outer ones to show whole (a portrait
// phone), all the offsets shrink alike, just enough.
float rowX(engine::Size win, double a, float width, double outermost);

// Makes the background (Screen::makeBackground) and adds it to the layer at z 0.
engine::Sprite* addBackground(engine::Layer& layer, engine::Size win);

// An image button that shows the same picture pressed and released.
std::unique_ptr<engine::ImageButton> makeButton(const std::string& picture,
                                                engine::ImageButton::Handler handler);

// A menu at (0, 0) holding the buttons in the given order.
std::unique_ptr<engine::Menu> makeMenu(std::vector<std::unique_ptr<engine::ImageButton>> buttons);

// The three mode buttons, Quick Run over Classic over Casual, each row placed
// by its own picture's height, in one menu added to the layer. Mode selection
// and both pickers share this column.
engine::Menu* addModeColumn(engine::Layer& layer, engine::Size win,
                            engine::ImageButton::Handler quick,
                            engine::ImageButton::Handler classic,
                            engine::ImageButton::Handler casual);

// The build step, after the screen base's, of the screens that are the mode
// column alone (mode selection and both pickers): the background and the
// column bound to T's three handlers.
template <class T>
bool buildModeScreen(T& screen) {
    const engine::Size win = windowSize();
    addBackground(screen, win);
    addModeColumn(
        screen, win, [&screen](engine::Node* s) { screen.quickBtnCallback(s); },
        [&screen](engine::Node* s) { screen.classicBtnCallback(s); },
        [&screen](engine::Node* s) { screen.casualBtnCallback(s); });
    return true;
}

// The instruction screens and the watch-video prompt: a paragraph of small
// text wrapping in a 130 x 200 box, centred and hanging from the top. Not yet
// placed or added.
std::unique_ptr<engine::Label> makeParagraph(const std::string& text);
// Centres the paragraph at (W / 2, H / 2.2) and makes it green.
void placeParagraph(engine::Label& label, engine::Size win);

// The instruction screens: the paragraph made first, then background, a menu
// with the continue button alone at (W / 2, H / 3), and the paragraph on top
// of both. Returns the paragraph.
engine::Label* buildInstructions(engine::Layer& layer, engine::Size win, const std::string& text,
                                 engine::ImageButton::Handler onContinue);

// Replaces the running screen with `next` at the end of this step. A screen
// that could not be built (null) leaves the current one running.
void leaveFor(std::unique_ptr<engine::Scene> next);

}  // namespace ScreenFrame
