#include "screens/LeaderboardPanel.h"

#include <string>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "screens/MainMenuScene.h"
#include "screens/ScreenFrame.h"

namespace {

// The player's own row stands out in the orange of the game's candies.
constexpr engine::Color3 kOwnRowColour{214, 110, 24};

// Laid out for the part of the window that every screen from 4:3 to 16:9
// shows: x from 27 to 453, y from 25 to 295.
constexpr float kTitleTop = 293;
constexpr float kFirstRowTop = 264;
constexpr float kRowStep = 15;
constexpr float kTextSize = 13;
constexpr float kRankRight = 110;
constexpr float kNameLeft = 118;
constexpr float kScoreRight = 370;
// A name longer than this would run into the scores.
constexpr std::size_t kNameShown = 24;

const char* modeName(int mode) {
    switch (mode) {
        case GameMode::QuickRun: return "Quick Run";
        case GameMode::Classic: return "Classic";
        case GameMode::Casual: return "Casual";
        default: return "";
    }
}

engine::Label* addText(engine::Layer& layer, float size, engine::Vec2 at, engine::HAlign align) {
    auto label = engine::Label::create("", "Arial", size, {0, 0}, align, engine::VAlign::Top);
    // Placed by the top of its text and by the side it is aligned on.
    const float x = align == engine::HAlign::Left ? 0.0f : align == engine::HAlign::Right ? 1.0f : 0.5f;
    label->setAnchor({x, 1.0f});
    label->setPosition(at.x, at.y);
    label->setColor(ScreenFrame::TextColour);
    return layer.addChild(std::move(label));
}

// Cut on a character, not inside one.
std::string shortened(const std::string& name) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        if (count++ == kNameShown) return name.substr(0, i) + "\u2026";
    }
    return name;
}

}  // namespace

std::unique_ptr<engine::Scene> LeaderboardPanel::createScene() {
    return Screen::sceneWith<LeaderboardPanel>();
}

LeaderboardPanel::~LeaderboardPanel() { Leaderboard::instance().clearListener(this); }

bool LeaderboardPanel::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();
    ScreenFrame::addBackground(*this, win);

    mode_ = GameState::getInstance()->getMode();
    addText(*this, 20, {win.width / 2, kTitleTop}, engine::HAlign::Center)->setText(modeName(mode_));
    for (int i = 0; i < Leaderboard::kTop; ++i) {
        const float top = kFirstRowTop - kRowStep * static_cast<float>(i);
        rows_.push_back({addText(*this, kTextSize, {kRankRight, top}, engine::HAlign::Right),
                         addText(*this, kTextSize, {kNameLeft, top}, engine::HAlign::Left),
                         addText(*this, kTextSize, {kScoreRight, top}, engine::HAlign::Right)});
    }
    const float below = kFirstRowTop - kRowStep * Leaderboard::kTop;
    you_ = addText(*this, kTextSize, {win.width / 2, below}, engine::HAlign::Center);
    status_ = addText(*this, kTextSize, {win.width / 2, below - kRowStep}, engine::HAlign::Center);

    auto mainMenu =
        ScreenFrame::makeButton("Mainmenu.png", [this](engine::Node* s) { mainmenuBtnCallback(s); });
    const float h = mainMenu->contentSize().height;
    // On the lowest row that every screen shape shows whole.
    mainMenu->setPosition(win.width / 2, 27 + h / 2);
    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(mainMenu));
    addChild(ScreenFrame::makeMenu(std::move(buttons)));

    Leaderboard& board = Leaderboard::instance();
    board.setListener(this, [this] { show(); });
    board.requestBoard(mode_);
    show();
    return true;
}

void LeaderboardPanel::show() {
    const Leaderboard::BoardState state = Leaderboard::instance().board(mode_);
    const Leaderboard::Board* board = state.board ? &*state.board : nullptr;
    const auto* you = board && board->you ? &*board->you : nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const bool filled = board && i < board->entries.size();
        const Leaderboard::Row* entry = filled ? &board->entries[i] : nullptr;
        row.rank->setText(entry ? std::to_string(entry->rank) + "." : "");
        row.name->setText(entry ? shortened(entry->name) : "");
        row.score->setText(entry ? std::to_string(entry->score) : "");
        const bool own = entry && you && you->rank == entry->rank && you->name == entry->name;
        for (engine::Label* label : {row.rank, row.name, row.score})
            label->setColor(own ? kOwnRowColour : ScreenFrame::TextColour);
    }
    const bool youListed = you && board && !board->entries.empty() &&
                           you->rank <= board->entries.back().rank;
    you_->setText(you && !youListed ? "You: " + Leaderboard::ordinal(you->rank) + ", " + shortened(you->name) + ", " +
                                          std::to_string(you->score)
                                    : "");
    you_->setColor(kOwnRowColour);

    std::string line;
    switch (state.status) {
        case Leaderboard::Status::NotSetUp: line = kNotSetUp; break;
        case Leaderboard::Status::Loading: line = kLoading; break;
        case Leaderboard::Status::Offline:
            line = board ? "No connection: the board as of " + board->asOf : "No connection";
            break;
        case Leaderboard::Status::Shown:
            if (board && board->entries.empty()) line = kEmpty;
            break;
    }
    status_->setText(line);
}

void LeaderboardPanel::mainmenuBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(MainMenuScene::createScene());
}
