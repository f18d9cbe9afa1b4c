#include "screens/LeaderboardPanel.h"

#include <algorithm>
#include <string>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/TouchListener.h"
#include "screens/MainMenuScene.h"
#include "screens/ScreenFrame.h"

namespace {

// The player's own row stands out in the orange of the game's candies; the
// tab shown is white beside the others' green.
constexpr engine::Color3 kOwnRowColour{214, 110, 24};
constexpr engine::Color3 kChosenTabColour{255, 255, 255};
constexpr Leaderboard::Period kPeriods[] = {Leaderboard::Period::Day, Leaderboard::Period::Week,
                                            Leaderboard::Period::All};
// Between one tab's text and the next.
constexpr float kTabGap = 12;
// A finger may land this far beside a tab's text and still choose it.
constexpr float kTabSlack = 5;

// Where the board's texts stand. Landscape screens from 4:3 to 20:9 all show
// x from 27 to 453 and y from 25 to 295, and use one layout; a narrower
// visible area (a portrait phone shows only 180 units across) gets columns
// drawn in from its own edges and smaller text, so that every row's rank,
// name and score stay on screen.
struct Columns {
    float textSize;
    float titleTop, firstRowTop, rowStep;
    // The tabs: landscape on the title's line (the title to the left, the
    // tabs to the right), portrait on a line of their own below it.
    bool tabsBesideTitle;
    float tabsTop;
    float rankRight, nameLeft, scoreRight;
    // The board: an opaque backing in a frame, behind every text, so that
    // the texts read the same over any part of the background. On landscape
    // screens it stands between the big lollipops and clear of the moon
    // (x 86 to 394), covering the small lollipops whole rather than cutting
    // through them; on a portrait phone it takes the visible width.
    float left, right, top, bottom;
};

// The frame's width round the backing.
constexpr float kFrame = 2.5f;

Columns columnsFor(engine::Vec2 origin, engine::Size visible) {
    if (visible.width >= 400) return {13, 291, 262, 14, true, 287, 113, 121, 367, 86, 394, 295, 81};
    const float left = origin.x + 3, right = origin.x + visible.width - 3;
    const float top = std::min(origin.y + visible.height, 320.0f) - 3;
    return {10, top - 4, top - 44, 15, false, top - 27, left + 23, left + 27, right - 7, left, right, top, top - 236};
}

// A name longer than this would run into the scores.
constexpr std::size_t kNameShown = 24;
// Space kept between a name and the score after it.
constexpr float kNameGap = 6;

engine::Label* addText(engine::Layer& layer, float size, engine::Vec2 at, engine::HAlign align) {
    auto label = engine::Label::create("", "Arial", size, {0, 0}, align, engine::VAlign::Top);
    // Placed by the top of its text and by the side it is aligned on.
    const float x = align == engine::HAlign::Left ? 0.0f : align == engine::HAlign::Right ? 1.0f : 0.5f;
    label->setAnchor({x, 1.0f});
    label->setPosition(at.x, at.y);
    label->setColor(ScreenFrame::TextColour);
    return layer.addChild(std::move(label));
}

// The name cut to `keep` characters (on a character, not inside one).
std::string shortened(const std::string& name, std::size_t keep = kNameShown) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        if (count++ == keep) return name.substr(0, i) + "\u2026";
    }
    return name;
}

// Shows `before`, the name and `after` on the label, the name cut short
// until the whole is no wider than `width`.
void showFitted(engine::Label& label, const std::string& before, const std::string& name,
                const std::string& after, float width) {
    for (std::size_t keep = kNameShown;; --keep) {
        label.setText(before + shortened(name, keep) + after);
        if (keep == 0 || label.contentSize().width <= width) return;
    }
}

}  // namespace

// From the modes' one table (a name there is a literal, so its characters
// end in a zero).
const char* LeaderboardPanel::modeName(int mode) {
    const GameModeInfo* info = GameModes::find(mode);
    return info ? info->name.data() : "";
}

const char* LeaderboardPanel::tabName(Leaderboard::Period period) {
    switch (period) {
        case Leaderboard::Period::Day: return "Today";
        case Leaderboard::Period::Week: return "This week";
        case Leaderboard::Period::All: break;
    }
    return "All time";
}

const char* LeaderboardPanel::periodWords(Leaderboard::Period period) {
    switch (period) {
        case Leaderboard::Period::Day: return "today";
        case Leaderboard::Period::Week: return "this week";
        case Leaderboard::Period::All: break;
    }
    return "all time";
}

std::string LeaderboardPanel::statusLine(const Leaderboard::BoardState& state) {
    const Leaderboard::Board* board = state.board ? &*state.board : nullptr;
    const std::string asOf = board ? ": the board as of " + board->asOf : "";
    switch (state.status) {
        case Leaderboard::Status::NotSetUp: return kNotSetUp;
        case Leaderboard::Status::Loading: return kLoading;
        case Leaderboard::Status::Offline: return kOffline + asOf;
        case Leaderboard::Status::Unreachable: return kUnreachable + asOf;
        case Leaderboard::Status::Busy: return "Busy: try again in " + std::to_string(std::max(1, state.retryIn)) + " s";
        case Leaderboard::Status::Refused: return kRefused;
        case Leaderboard::Status::Shown: return board && board->entries.empty() ? kEmpty : "";
    }
    return "";
}

std::unique_ptr<engine::Scene> LeaderboardPanel::createScene() {
    return Screen::sceneWith<LeaderboardPanel>();
}

LeaderboardPanel::~LeaderboardPanel() {
    Leaderboard& board = Leaderboard::instance();
    board.clearListener(this);
    board.boardClosed();
}

bool LeaderboardPanel::init() {
    if (!Screen::init()) return false;
    mode_ = GameState::getInstance()->getMode();
    period_ = Leaderboard::chosenPeriod();
    layOut();

    Leaderboard& board = Leaderboard::instance();
    board.setListener(this, [this] { show(); });
    board.requestBoard(mode_, period_);
    show();
    // A window turned or resized while the board shows gets it laid out
    // anew; a busy service's wait counts down, and the board is read again
    // when it is over.
    schedule(
        "refit",
        [this](float) {
            const engine::Director& director = engine::Director::instance();
            if (director.visibleSize() != laidOutFor_ || director.visibleOrigin() != laidOutAt_) {
                layOut();
                show();
            }
            const Leaderboard::BoardState state = Leaderboard::instance().board(mode_, period_);
            if (state.status != Leaderboard::Status::Busy) return;
            if (state.retryIn <= 0)
                Leaderboard::instance().refreshBoard();
            else
                show();
        },
        0.1f);
    schedule("refresh", [](float) { Leaderboard::instance().refreshBoard(); }, kRefreshSeconds);

    // A tap on a tab shows its period.
    auto listener = engine::TouchListener::create(false);
    listener->onTouchBegan = [this](const engine::Touch& touch) {
        for (const Tab& tab : tabs_) {
            engine::Rect r = tab.label->worldRect();
            r.origin = r.origin - engine::Vec2{kTabSlack, kTabSlack};
            r.size = {r.size.width + 2 * kTabSlack, r.size.height + 2 * kTabSlack};
            if (!r.contains(touch.location)) continue;
            choose(tab.period);
            return true;
        }
        return false;
    };
    addTouchListener(std::move(listener));
    return true;
}

void LeaderboardPanel::choose(Leaderboard::Period period) {
    if (period == period_) return;
    period_ = period;
    Leaderboard::choosePeriod(period);
    Leaderboard::instance().requestBoard(mode_, period_);
    show();
}

void LeaderboardPanel::layOut() {
    removeAllChildren();
    rows_.clear();
    const engine::Size win = ScreenFrame::windowSize();
    ScreenFrame::addBackground(*this, win);

    const engine::Director& director = engine::Director::instance();
    laidOutFor_ = director.visibleSize();
    laidOutAt_ = director.visibleOrigin();
    const Columns c = columnsFor(laidOutAt_, laidOutFor_);
    columns_ = {c.rankRight, c.nameLeft, c.scoreRight, c.right - c.left - 2 * kFrame - 8};
    auto frame = engine::Sprite::create("panelFrame.png");
    frame->setContentSize({c.right - c.left, c.top - c.bottom});
    frame->setPosition((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    addChild(std::move(frame));
    auto backing = engine::Sprite::create("panelBack.png");
    backing->setContentSize({c.right - c.left - 2 * kFrame, c.top - c.bottom - 2 * kFrame});
    backing->setPosition((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    addChild(std::move(backing));

    if (c.tabsBesideTitle) {
        addText(*this, 20, {c.left + 10, c.titleTop}, engine::HAlign::Left)->setText(modeName(mode_));
    } else {
        addText(*this, 20, {win.width / 2, c.titleTop}, engine::HAlign::Center)->setText(modeName(mode_));
    }
    // The tabs, in a row: beside the title, ending at the backing's right;
    // below it, centred.
    tabs_.clear();
    float width = 0;
    for (Leaderboard::Period period : kPeriods) {
        engine::Label* label = addText(*this, c.textSize, {0, c.tabsTop}, engine::HAlign::Left);
        // Without a service there is no board of any period to choose.
        label->setText(Leaderboard::instance().isSetUp() ? tabName(period) : "");
        tabs_.push_back({period, label});
        width += label->contentSize().width;
    }
    width += kTabGap * static_cast<float>(tabs_.size() - 1);
    float x = c.tabsBesideTitle ? c.right - 10 - width : (c.left + c.right - width) / 2;
    for (const Tab& tab : tabs_) {
        tab.label->setPosition(x, c.tabsTop);
        x += tab.label->contentSize().width + kTabGap;
    }
    for (int i = 0; i < Leaderboard::kTop; ++i) {
        const float top = c.firstRowTop - c.rowStep * static_cast<float>(i);
        rows_.push_back({addText(*this, c.textSize, {c.rankRight, top}, engine::HAlign::Right),
                         addText(*this, c.textSize, {c.nameLeft, top}, engine::HAlign::Left),
                         addText(*this, c.textSize, {c.scoreRight, top}, engine::HAlign::Right)});
    }
    const float below = c.firstRowTop - c.rowStep * Leaderboard::kTop;
    const float centre = (c.left + c.right) / 2;
    you_ = addText(*this, c.textSize, {centre, below}, engine::HAlign::Center);
    // The status may take two lines where the screen is narrow.
    auto status = engine::Label::create("", "Arial", c.textSize, {columns_.inner, 2.2f * c.textSize * 1.2f},
                                        engine::HAlign::Center, engine::VAlign::Top);
    status->setAnchor({0.5f, 1.0f});
    status->setPosition(centre, below - c.rowStep);
    status->setColor(ScreenFrame::TextColour);
    status_ = addChild(std::move(status));

    auto mainMenu =
        ScreenFrame::makeButton("Mainmenu.png", [this](engine::Node* s) { mainmenuBtnCallback(s); });
    const float h = mainMenu->contentSize().height;
    // On the lowest row that every screen shape shows whole.
    mainMenu->setPosition(win.width / 2, 27 + h / 2);
    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(mainMenu));
    addChild(ScreenFrame::makeMenu(std::move(buttons)));
}

void LeaderboardPanel::show() {
    for (const Tab& tab : tabs_) tab.label->setColor(tab.period == period_ ? kChosenTabColour : ScreenFrame::TextColour);
    Leaderboard& leaderboard = Leaderboard::instance();
    const Leaderboard::BoardState state = leaderboard.board(mode_, period_);
    const Leaderboard::Board* board = state.board ? &*state.board : nullptr;
    const auto* you = board && board->you ? &*board->you : nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const bool filled = board && i < board->entries.size();
        const Leaderboard::Row* entry = filled ? &board->entries[i] : nullptr;
        row.rank->setText(entry ? std::to_string(entry->rank) + "." : "");
        row.score->setText(entry ? std::to_string(entry->score) : "");
        const float nameRoom =
            columns_.scoreRight - row.score->contentSize().width - kNameGap - columns_.nameLeft;
        showFitted(*row.name, "", entry ? entry->name : "", "", nameRoom);
        const bool own = entry && you && you->rank == entry->rank && you->name == entry->name;
        for (engine::Label* label : {row.rank, row.name, row.score})
            label->setColor(own ? kOwnRowColour : ScreenFrame::TextColour);
    }
    const bool youListed = you && board && !board->entries.empty() &&
                           you->rank <= board->entries.back().rank;
    if (you && !youListed)
        showFitted(*you_, "You: " + Leaderboard::ordinal(you->rank) + " \u2014 ", you->name,
                   " \u2014 " + std::to_string(you->score), columns_.inner);
    else
        you_->setText("");
    you_->setColor(kOwnRowColour);

    std::string line = statusLine(state);
    // The first board after the service has named the player says the name,
    // for as long as this visit lasts: on the player's own line when that is
    // free, else on the status line when that is.
    const std::string name = leaderboard.playerName();
    const bool room = you_->text().empty() || line.empty();
    if (!tellName_ && room && !name.empty() && !leaderboard.nameTold()) {
        tellName_ = true;
        leaderboard.markNameTold();
    }
    if (tellName_ && !name.empty()) {
        if (you_->text().empty())
            showFitted(*you_, kYouPlayAs, name, "", columns_.inner);
        else if (line.empty())
            line = kYouPlayAs + name;
    }
    status_->setText(line);
}

void LeaderboardPanel::mainmenuBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(MainMenuScene::createScene());
}
